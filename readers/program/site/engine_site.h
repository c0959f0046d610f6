#pragma once
// The installed Firebird engine as the site's configuration sets it up, read once by a reader
// before its first file: what the reader needs to run its embedded engine as the site's other
// programs run theirs, and to confine it. Read one way per platform.

#include "engine_configuration.h"
#include "engine_server_mode.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvro {

struct TEngineSite {
    // The engine's root folder ($(root) of the configuration): its messages and character sets.
    std::filesystem::path Root;
    // The site's firebird.conf as the engine reads it, the one the client reads.
    TEngineConfiguration Configuration;
    TEngineServerMode Mode = TEngineServerMode::Super;
    // The lock folder FIREBIRD_LOCK named when the reader started (a choice of whoever started
    // the launcher, used as it is); empty where it was not set.
    std::filesystem::path GivenLockFolder;
    // The lock folder the engine takes where FIREBIRD_LOCK is not set.
    std::filesystem::path DefaultLockFolder;
    // The port of the site's server on the loopback, as the client's loopback provider takes
    // it; nothing where the client would find none.
    std::optional<std::uint16_t> ServerPort;
    // The folders the site's TempDirectories names, which the engine takes for a sort that
    // spills in place of FIREBIRD_TMP; none where it names none.
    std::vector<std::filesystem::path> TemporaryFolders;

    // The lock folder of the site's own engines: the given one, else the engine's default.
    const std::filesystem::path& SiteLockFolder() const {
        return GivenLockFolder.empty() ? DefaultLockFolder : GivenLockFolder;
    }
};

// The site's engine as the client library finds it.
TEngineSite ReadEngineSite();

// Finds the port of a TCP service by its name (as in /etc/services); nothing when it is unknown.
using TServiceLookUp = std::function<std::optional<std::uint16_t>(const std::string& name)>;

// The port the client's loopback provider connects to under configuration (a firebird.conf's
// text, its includes in place): RemoteServicePort when set to other than 0 (its low 16 bits,
// which is all the client keeps), else the service RemoteServiceName names (gds_db when unset),
// a number or a name lookUp finds, else 3050 for gds_db. Nothing for another name lookUp does
// not know: the client then connects nowhere.
std::optional<std::uint16_t> ServerPortOf(std::string_view configuration,
                                          const TServiceLookUp& lookUp);

// The folders of configuration's TempDirectories, as the engine splits them (at ";", each one
// whole, blanks around it aside); the absolute ones only.
std::vector<std::filesystem::path> TemporaryFoldersOf(std::string_view configuration);

} // namespace nuvro
