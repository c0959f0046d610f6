#pragma once
// Where the database account is kept: reading and writing its settings files.

#include "database_account.h"

#include <optional>
#include <string>
#include <vector>

namespace nuvro {

// Reads DatabaseUserName and DatabasePassword from the settings files (system-wide, then the
// user's, which overrides). Throws with a message naming the file when a file is refused.
TCredentials LoadCredentialsSettings();

// The same from the given INI files, each overriding the ones before it; a missing file is
// skipped. Throws std::runtime_error naming the file, never the password: a file that holds a
// password and that others may read or write (POSIX) is refused, so is one that cannot be read
// or whose protected password cannot be read back.
TCredentials LoadCredentialsSettingsFrom(const std::vector<std::string>& files);

// Sets DatabasePassword (protected in the platform's way) and, when given, DatabaseUserName in
// the INI file path, keeping its other settings, and writes it so that only its owner (and
// group, when given, on POSIX) may read it. Writes only what the launcher reads back as it
// was given: throws std::runtime_error, with nothing written, for a user name or password
// holding a control character or longer than MaxCredentialBytes, and for a file that would be
// larger than a settings file may be.
void WriteCredentialsSettings(const std::string& path, const std::optional<std::string>& userName,
                              const std::string& password, const std::string& group);

} // namespace nuvro
