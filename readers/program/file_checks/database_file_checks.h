#pragma once
// What the reader tells about a database file before the engine opens it: a file the engine
// would wait on without end, or one whose header would make it load code from outside its
// plugins, fails here with a message that names it.

#include "database_file.h"
#include "database_header.h"

#include <optional>
#include <string>

namespace nuvro {

// A database file as the checks opened it: the open file when it is a regular one, and its
// header when it has one the engine would take.
struct TCheckedDatabaseFile {
    std::optional<TDatabaseFile> File;
    std::optional<TDatabaseHeader> Header;
};

// Opens the file at path once, without blocking, and throws std::runtime_error with the exact
// message when the file must not reach the engine: it is not a regular file (nor a folder, which
// the engine reports at once); its header names an encryption plugin that is not a plain name
// (one the engine would look for outside its plugins folder); its size or its second page
// contradict the header's page size. Gives the open regular file that passes and its header;
// neither when the file cannot be opened, no header when it has none the engine would take (the
// engine then reports it). Everything is judged on that one open file.
TCheckedDatabaseFile CheckDatabaseFile(const std::string& path);

// Whether the header's plugin name is one the engine can only look for in its plugins folder:
// letters, digits, "_", "-" and "." of ASCII, no "..", at most 31 bytes; the empty name (no
// plugin) included.
bool PlainPluginName(const TDatabaseHeader& header);

} // namespace nuvro
