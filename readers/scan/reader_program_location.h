#pragma once
// Where the launcher finds its reader program.

#include <string>

namespace nuvro {

// "nuvro-company-reader", with ".exe" on Windows.
extern const char* const CompanyReaderFileName;

// The folder of the running executable, with its trailing separator. One implementation per
// platform.
std::string RunningExecutableFolder();
// True when path names a regular file (after following links): only such a file can be the
// reader program. (The business application's presence test takes anything but a folder, as
// the Windows presence test does; this one is stricter on purpose.) One per platform.
bool IsFile(const std::string& path);

// The reader beside the running executable when it is there, else the one in the folder
// fixed at build time (where packages install it).
std::string CompanyReaderProgram();

} // namespace nuvro
