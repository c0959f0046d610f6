#include "attach_route_choice.h"

namespace nuvro {

// On Windows the client's first provider reaches the server installed on the workstation for
// a plain local path (through local IPC), and the embedded engine is there only where the
// installation ships it: the client's own order stays.
TAttachRoute FirstRouteFor(const std::string&) {
    return TAttachRoute::ClientDefault;
}

} // namespace nuvro
