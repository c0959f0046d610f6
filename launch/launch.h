#pragma once
// Which program to start for a chosen company, and starting it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "empresa.h"

namespace nuvro {

struct LaunchRequest {
    std::string ProgramPath;
    std::optional<std::string> Parameters; // nullopt: no parameter text at all
    std::string WorkingDirectory;
};

using FilePresenceTest = std::function<bool(const std::string& path)>;

// True when path names an existing entry that is not a directory. Never opens the file.
bool FileIsPresent(const std::string& path);

// The key that names a company's own files: the digits of its display identifier.
std::string CompanyKey(const TEmpresa& company);

// The company's own program if present, else the shared program with "/Config <ini>" if the
// company's settings file is present, else the shared program with "/Database <Banco>".
// programFolder ends with the platform's separator.
LaunchRequest ChooseLaunch(const TEmpresa& company, const std::string& programFolder,
                           const FilePresenceTest& fileIsPresent = FileIsPresent);

// Starts the program without waiting for it. parentWindow is the native handle of the
// window that asked (used where the platform's shell wants one). A failed start is not an
// error of the caller's: the screen closes all the same. Where the platform's shell has not
// already told the user (it has on Windows), the system's reason comes back to be shown.
std::optional<std::string> StartProgram(const LaunchRequest& request, std::uintptr_t parentWindow);

} // namespace nuvro
