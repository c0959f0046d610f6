#pragma once
// Which program to start for a chosen company, and starting it.

#include "empresa.h"
#include "file_presence.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nuvro {

// One start of a program: which file, with which parameter text, in which folder.
struct TLaunchRequest {
    std::string ProgramPath;
    std::optional<std::string> Parameters; // nullopt: no parameter text at all (not an empty one)
    std::string WorkingDirectory;          // the program folder, its trailing separator included
};

using TFilePresenceTest = std::function<bool(const std::string& path)>;

// The key that names a company's own files: the digits of its display identifier, in order.
// May be empty.
std::string CompanyKey(const TEmpresa& company);

// The company's own program "Nuvro_<key>.exe" if present, else the shared "Nuvro.exe" with
// "/Config <ini>" if the company's settings file "Nuvro_<key>.ini" is present, else "Nuvro.exe"
// with "/Database <Banco>"; paths are appended as they stand, unquoted. Always starts in
// programFolder, which ends with the platform's separator. Asks fileIsPresent once or twice and
// reads nothing else.
TLaunchRequest ChooseLaunch(const TEmpresa& company, const std::string& programFolder,
                            const TFilePresenceTest& fileIsPresent = FileIsPresent);

// Starts the program without waiting for it. parentWindow is the native handle of the
// window that asked (used where the platform's shell wants one). A failed start is not an
// error of the caller's: the screen closes all the same. Where the platform's shell has not
// already told the user (it has on Windows), the system's reason comes back to be shown;
// a failed start never throws. One per platform.
std::optional<std::string> StartProgram(const TLaunchRequest& request, std::uintptr_t parentWindow);

} // namespace nuvro
