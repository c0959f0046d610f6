#include "attach_route.h"

namespace nuvro {

// The page cache: the fewest pages with which reading the company row, also of a database of
// hundreds of tables, reads and writes no page more often than with the engine's default cache.
// With fewer, the attach's own writes are evicted and written again, each one a synchronous
// write. Garbage is collected by the transaction that meets it, as it is anyway, without the
// engine's collector thread, which would be started and ended again for every attach. The
// engine lines are the same in both texts.
std::string_view AttachConfiguration(TAttachRoute route) {
    switch (route) {
    case TAttachRoute::ClientDefault:
        return "DefaultDbCachePages = 128\n"
               "GCPolicy = cooperative\n";
    case TAttachRoute::EmbeddedEngine:
        return "Providers = Engine12\n"
               "DefaultDbCachePages = 128\n"
               "GCPolicy = cooperative\n";
    case TAttachRoute::LocalServer:
        return "Providers = Loopback\n"
               "AuthClient = Srp256, Srp\n"
               "WireCrypt = Required\n";
    }
    return {};
}

} // namespace nuvro
