#include "server_path.h"

namespace nuvro {

// The client splits a path at its first colon, whatever comes before it, and connects to a
// server of that name; a colon in the very first place is the one it leaves alone.
bool ClientTakesForServerPath(std::string_view path) {
    return path.find(':', 1) != std::string_view::npos;
}

} // namespace nuvro
