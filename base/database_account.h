#pragma once
// The database account with which every company database is opened: read from the settings by
// the launcher, sent to its readers, used by the client layer.

#include <cstddef>
#include <string>

namespace nuvro {

// The Firebird client takes at most 255 bytes of each in its parameter block (one length byte),
// the same limit as every text there: nuvro-settings refuses to write a longer one, and a reader
// that is sent one fails the read with the client layer's message.
inline constexpr std::size_t MaxCredentialBytes = 255;

struct TCredentials {
    std::string DatabaseUserName = "sysdba";
    std::string DatabasePassword;
};

} // namespace nuvro
