#include "server_path.h"

namespace nuvro {

// The client takes a single letter before the first colon for a drive ("C:\..."), and any
// longer text for a server name. A path without a drive (a share, "\\server\share\...") is
// the deployment's choice of folder and is left to the client.
bool ClientTakesForServerPath(std::string_view path) {
    const std::size_t colon = path.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    return colon != 1 || path.find(':', 2) != std::string_view::npos;
}

} // namespace nuvro
