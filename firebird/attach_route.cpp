#include "attach_route.h"

namespace nuvro {

std::string_view AttachConfiguration(TAttachRoute route) {
    switch (route) {
    case TAttachRoute::ClientDefault:
        return {};
    case TAttachRoute::EmbeddedEngine:
        return "Providers = Engine12\n";
    case TAttachRoute::LocalServer:
        return "Providers = Loopback\n"
               "AuthClient = Srp256, Srp\n"
               "WireCrypt = Required\n";
    }
    return {};
}

} // namespace nuvro
