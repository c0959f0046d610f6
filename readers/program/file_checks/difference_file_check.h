#pragma once
// Where the program has no write guard to judge the engine's opens (Windows), the difference
// file that a database's header names is judged before the engine sees the database: a header
// in nbackup's locked or merging state has the engine open that file for writing as it attaches,
// and a crafted one naming a neighbouring company would have it rewrite the neighbour's header.
// (The shadows a database names live in its tables, out of reach before the engine opens it.)

#include "database_file.h"

#include <string>

namespace nuvro {

// Throws std::runtime_error with the file's message, as the write guard words it, when the
// database at path, open as database, is locked or merging and its difference file does not
// exist or is not one of its own (database_ownership.h).
void CheckDifferenceFile(const std::string& path, const TDatabaseFile& database);

} // namespace nuvro
