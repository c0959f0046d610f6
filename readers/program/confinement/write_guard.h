#pragma once
// What the engine may open for writing while a reader reads a company file: that file, its own
// database files (a secondary file, a shadow, a difference file that verifiably belong to it),
// the engine's lock folder and /dev/null. A file that names anything else for writing (another
// company, a user's file, a file to be created) fails at once: the reader answers the launcher
// itself and ends before the engine can act on the refusal (delete a shadow, switch one on,
// rewrite a header). Where the program has no guard (Windows, the sanitizer builds) these do
// nothing.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace nuvro {

// The program's exit code after it answered a file that named another file for writing.
inline constexpr int ForeignWriteExitCode = 4;

// True where the guard is built into the program.
bool WriteGuardBuiltIn();

// The stream the failure answer goes to; to be called once, before the first read.
void StartWriteGuard(std::FILE* answers);

// Starts the opener of what lies outside the reader's confinement (outside_opener.h) for the
// databases in the folder of firstPath and the site's server at serverPort, then takes the
// reader off the network: its own network namespace, with no interface up, where the kernel
// lets it make one; a connection to the server's port on the loopback is then made by the
// opener. To be called once, before the reader is confined, while it has one thread. Says what
// stays open ("" when nothing does).
std::string StartOutsideOpener(const std::string& firstPath,
                               std::optional<std::uint16_t> serverPort);

// The engine's lock folder, where it may make, write and remove anything: the one the reader's
// confinement allows (reader_allowance.h). To be called before the first read.
void AllowEngineLockFolder(const std::filesystem::path& folder);

// Guards the engine's writes for the read of the file at path (as the launcher named it), from
// now to the next call: the file itself is the one by that name now.
void GuardWritesFor(const std::string& path);

// The launcher's message for the file at path whose database names other for writing; why
// ends it, e.g. "that is not one of its own", "that does not exist".
std::string ForeignWriteMessage(const std::string& path, const std::string& other,
                                const std::string& why);

} // namespace nuvro
