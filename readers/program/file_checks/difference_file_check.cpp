/*
 * Judges the difference file before the engine can open it for writing. The database's header page
 * yields the file's name, or nothing when no backup state is set, which ends the check; the file
 * is then opened, and its kind and first pages decide.
 */
#include "difference_file_check.h"

#include "database_file.h"
#include "database_ownership.h"
#include "file_presence.h"
#include "write_guard.h"

#include <stdexcept>

namespace nuvro {

void CheckDifferenceFile(const std::string& path, const TDatabaseFile& database) {
    if (database.Kind() != TFileKind::Regular) {
        return;
    }
    const std::string header = database.ReadAt(0, LargestPageSize);
    const std::optional<std::string> differenceFile = DifferenceFileOf(header, path);
    if (!differenceFile) {
        return;
    }
    // Has to throw on every call: the code after the first use dereferences candidate, which is
    // empty there.
    const auto refuse = [&](const char* why) {
        throw std::runtime_error(ForeignWriteMessage(path, *differenceFile, why));
    };
    const std::optional<TDatabaseFile> candidate = TDatabaseFile::Open(*differenceFile);
    if (!candidate) {
        refuse(FileIsPresent(*differenceFile)
                   ? "that the reader may not open to see whether it is one of its own"
                   : "that does not exist");
    }
    if (candidate->Kind() != TFileKind::Regular) {
        refuse("that is not a regular file");
    }
    // A difference file is judged by its content alone: it names no database.
    const auto noDatabaseName = [](const std::string&) { return false; };
    // Reads up to 64 * 32768 bytes (2 MiB), enough for all the pages looked at even at the largest
    // page size.
    if (!IsOwnDatabaseFile(header, *differenceFile,
                           candidate->ReadAt(0, OwnedFilePagesLooked * LargestPageSize),
                           noDatabaseName)) {
        refuse("that is not one of its own");
    }
}

} // namespace nuvro
