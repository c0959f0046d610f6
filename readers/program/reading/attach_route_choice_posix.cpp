#include "attach_route_choice.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace nuvro {

// The embedded engine opens a file for reading and writing, or for reading alone when that is
// all it may; a file the account may not even read is one only a server can open for it.
// Anything else that keeps the file from being read (it is gone, a folder on its path is not
// one) is left for the engine to report, as without a server.
TAttachRoute FirstRouteFor(const std::string& path) {
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        return TAttachRoute::LocalServer;
    }
    return TAttachRoute::EmbeddedEngine;
}

} // namespace nuvro
