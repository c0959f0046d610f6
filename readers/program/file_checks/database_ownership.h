#pragma once
// Whether an existing file that a database names for writing (a secondary file, a shadow, a
// difference file of nbackup) is one of that database's own files, as far as the first pages of
// both files tell.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nuvro {

// The largest page of a Firebird 3 database: the most a header page can take.
inline constexpr std::size_t LargestPageSize = 32768;

// How many pages of a named file are looked at: a difference file keeps its copy of the
// database's header page among its first pages.
inline constexpr std::size_t OwnedFilePagesLooked = 64;

// True when candidate, the first pages of an existing file that the engine opens by name, is a
// file of the database whose header page is databaseHeader:
// - a shadow: a header page of a shadow whose root file name is the database (isTheDatabase
//   says whether a name leads to the database's file) and whose creation stamp is the
//   database's;
// - a difference file: while the database is in nbackup's locked or merging state, the file by
//   the name the header gives it (else the engine's default, ending in ".delta"), which must be
//   no database itself (its first page is no header page) holding a copy of the database's
//   header page with the same backup GUID and creation stamp;
// - a secondary file: the header page of a file that continues a database (a sequence number
//   above 0) with the database's page size. Firebird ties such a file to its database by
//   nothing more: the main file names it and it starts at the page that follows.
// Anything else, another database among it, is not the database's own.
bool IsOwnDatabaseFile(std::string_view databaseHeader, std::string_view name,
                       std::string_view candidate,
                       const std::function<bool(const std::string& name)>& isTheDatabase);

// The difference file the engine opens for writing as it attaches the database at path whose
// header page is databaseHeader: while nbackup has the database locked or merging, the file its
// header names, else the engine's own name for it (the database's, with ".delta" after it);
// nothing in any other state.
std::optional<std::string> DifferenceFileOf(std::string_view databaseHeader,
                                            const std::string& path);

} // namespace nuvro
