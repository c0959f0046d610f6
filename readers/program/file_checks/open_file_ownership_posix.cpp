/*
 * Checks the descriptor's owner first, then lets the header, the name and the bytes read through
 * that descriptor decide.
 */
#include "open_file_ownership_posix.h"

#include "database_ownership.h"
#include "file_bytes.h"

namespace nuvro {

bool IsOwnFileOpen(int fd, const std::string& name, std::string_view databaseHeader,
                   std::optional<TJudgedDatabase> database) {
    struct stat status {};
    if (!database || fstat(fd, &status) != 0 || status.st_uid != database->Owner) {
        return false;
    }
    const auto isTheDatabase = [&](const std::string& databaseName) {
        struct stat named {};
        // stat follows links, so a different path that leads to the same device and inode still
        // counts as the database.
        return stat(databaseName.c_str(), &named) == 0 && FileIdOf(named) == database->File;
    };
    return IsOwnDatabaseFile(databaseHeader, name,
                             ReadFileBytes(fd, 0, OwnedFilePagesLooked * LargestPageSize),
                             isTheDatabase);
}

} // namespace nuvro
