#pragma once
// Where the credentials settings live and how their files are read and written safely. One
// implementation per platform.

#include <string>
#include <vector>

namespace nuvro {

// The settings files in the order they are read, each overriding the ones before it: the
// system-wide ones, then the user's. On Linux "<each of $XDG_CONFIG_DIRS, default /etc/xdg,
// the most important last>/Nuvro/Nuvro.ini" then "<$XDG_CONFIG_HOME, default
// ~/.config>/Nuvro/Nuvro.ini"; on Windows "<common application data>\Nuvro\Nuvro.ini" then
// "<user's roaming application data>\Nuvro\Nuvro.ini".
std::vector<std::string> CredentialsSettingsFiles();

// The file an administrator writes: the most important system-wide one, or the user's.
std::string SystemSettingsFile();
std::string UserSettingsFile();

// The password as stored in a settings file, and back. POSIX stores it as it is (the file's
// permissions guard it); Windows stores it protected by the data protection API for the
// machine, in base64. UnprotectPassword throws std::runtime_error naming the file, never
// the value, when the stored form cannot be read back.
std::string ProtectPassword(const std::string& password);
std::string UnprotectPassword(const std::string& stored, const std::string& path);

// Replaces path with text as one step, creating its folder if needed, readable only by its
// owner (and by group when group is not empty, on POSIX). Throws std::runtime_error.
void WriteProtectedSettingsFile(const std::string& path, const std::string& text,
                                const std::string& group);

} // namespace nuvro
