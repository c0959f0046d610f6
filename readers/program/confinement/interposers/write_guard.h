#pragma once
// What the engine may open for writing while a reader reads a company file: that file, its own
// database files (a secondary file, a shadow, a difference file that verifiably belong to it),
// the engine's lock folder and /dev/null. A file that names anything else for writing (another
// company, a user's file, a file to be created) fails at once: the reader answers the launcher
// itself and ends before the engine can act on the refusal (delete a shadow, switch one on,
// rewrite a header). Where the program has no guard (Windows, the sanitizer builds) these do
// nothing.

#include "database_file.h"
#include "reader_allowance.h"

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

// Starts the opener of what lies outside the reader's confinement (outside_opener.h), which
// from then on takes the launcher's requests from standard input and passes them on: the
// reader's standard input is the opener's. To be called at the program's start, while it has
// one thread and has read nothing. Says what stays closed ("" when the opener runs).
std::string StartOutsideOpener();

// True when the opener runs: it then opens for the engine, for writing, the files of the data
// folder that the guard allows, and the reader itself need not write there.
bool OpenerRuns();

// Gives the opener the site's server port on the loopback (none: no connection at all), then
// takes the reader off the network: its own network namespace, with no interface up, where the
// kernel lets it make one; a connection to the server's port on the loopback is then made by the
// opener. To be called once, before the reader is confined, while it has one thread. Says what
// stays open ("" when nothing does).
std::string ReachOnlyTheServer(std::optional<std::uint16_t> serverPort);

// What the guard lets the engine make, write and remove anything in: the lock folder of the
// allowance the reader's confinement holds it to. To be called before the first read.
void GuardWritesWithin(const TReaderAllowance& allowance);

// Guards the engine's writes for the read of the file at path (as the launcher named it), from
// now to the next call. file is that file as the reader's checks opened and judged it (none when
// they could not open it): whenever the engine opens the database by the launcher's name or by
// the name the file had when it was judged, it gets that very file, whatever the name leads to
// by then; its identity, its owner and its header are what the database's own files are judged
// against.
void GuardWritesFor(const std::string& path, const TDatabaseFile* file);

// The launcher's message for the file at path whose database names other for writing; why
// ends it, e.g. "that is not one of its own", "that does not exist".
std::string ForeignWriteMessage(const std::string& path, const std::string& other,
                                const std::string& why);

} // namespace nuvro
