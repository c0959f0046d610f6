#pragma once
// Whether an open file is one of a database's own files (database_ownership.h), judged on the
// file as it is open, so that no rename in between changes what was judged (POSIX).

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace nuvro {

// A file as the system tells it apart: its device and its inode.
struct TFileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileId&) const = default;
};

inline TFileId FileIdOf(const struct stat& status) {
    return TFileId{status.st_dev, status.st_ino};
}

// The database file whose own files are judged, as its open file tells it.
struct TJudgedDatabase {
    TFileId File;
    // The account that owns it: its own files belong to the same account.
    uid_t Owner = 0;
};

inline TJudgedDatabase JudgedDatabaseOf(const struct stat& status) {
    return TJudgedDatabase{FileIdOf(status), status.st_uid};
}

// True when fd, the open file the engine would open by the name name, is one of the own files
// of the database whose header page is databaseHeader and whose file is database (where it is
// unknown, nothing is the database's own). Firebird ties a secondary file to its database by
// nothing but the name the database gives it, and a difference file or a shadow by what anyone
// who may read the database's header can copy; so an own file must also belong to the account
// that owns the database. Another account's company file that names a file of this one (which
// that account may not write) is then never given it.
bool IsOwnFileOpen(int fd, const std::string& name, std::string_view databaseHeader,
                   std::optional<TJudgedDatabase> database);

} // namespace nuvro
