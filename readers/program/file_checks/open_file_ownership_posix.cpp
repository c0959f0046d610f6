#include "open_file_ownership_posix.h"

#include "database_ownership.h"
#include "file_bytes.h"

namespace nuvro {

bool IsOwnFileOpen(int fd, const std::string& name, std::string_view databaseHeader,
                   std::optional<TFileId> database) {
    const auto isTheDatabase = [&](const std::string& databaseName) {
        struct stat named {};
        return database && stat(databaseName.c_str(), &named) == 0 && FileIdOf(named) == *database;
    };
    return IsOwnDatabaseFile(databaseHeader, name,
                             ReadFileBytes(fd, 0, OwnedFilePagesLooked * LargestPageSize),
                             isTheDatabase);
}

} // namespace nuvro
