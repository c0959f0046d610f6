#pragma once
// The database account with which every company database is opened.

#include <string>

namespace nuvro {

struct TCredentials {
    std::string DatabaseUserName = "sysdba";
    std::string DatabasePassword;
};

// Reads DatabaseUserName and DatabasePassword from the settings files (system-wide, then the
// user's, which overrides). Throws with a message naming the file when a file is refused.
TCredentials LoadCredentialsSettings();

} // namespace nuvro
