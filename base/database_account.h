#pragma once
// The database account with which every company database is opened: read from the settings by
// the launcher, sent to its readers, used by the client layer.

#include <cstddef>
#include <string>

namespace nuvro {

// The Firebird client takes at most 255 bytes of each in its parameter block, and the launcher
// refuses a longer one when it opens a database.
inline constexpr std::size_t MaxCredentialBytes = 255;

struct TCredentials {
    std::string DatabaseUserName = "sysdba";
    std::string DatabasePassword;
};

} // namespace nuvro
