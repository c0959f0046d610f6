#include "engine_site.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netdb.h>

namespace nuvro {

namespace {

// The client's root when FIREBIRD is not set (Debian's), and the engine's lock folder when
// FIREBIRD_LOCK is not set.
constexpr const char* DefaultRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
constexpr const char* DefaultLockFolder = "/tmp/firebird";

std::optional<std::uint16_t> ServicePort(const std::string& name) {
    if (const servent* service = getservbyname(name.c_str(), "tcp")) {
        return ntohs(static_cast<std::uint16_t>(service->s_port));
    }
    return std::nullopt;
}

} // namespace

// The client reads firebird.conf in its root, $FIREBIRD when that is set. Debian's root holds a
// link to the file in /etc/firebird; the engine reads the file through the link, and takes a
// relative include from the link's folder, not from /etc.
TEngineSite ReadEngineSite() {
    TEngineSite site;
    const char* root = std::getenv("FIREBIRD");
    site.Root = root != nullptr && *root != '\0' ? root : DefaultRoot;
    site.Configuration = ReadEngineConfiguration(site.Root / "firebird.conf", site.Root);
    site.Mode = ServerModeOf(site.Configuration.Text);
    if (const char* locks = std::getenv("FIREBIRD_LOCK"); locks != nullptr) {
        site.GivenLockFolder = locks;
    }
    site.DefaultLockFolder = DefaultLockFolder;
    site.ServerPort = ServerPortOf(site.Configuration.Text, ServicePort);
    site.TemporaryFolders = TemporaryFoldersOf(site.Configuration.Text);
    return site;
}

} // namespace nuvro
