#pragma once
// Whether an open file is one of a database's own files (database_ownership.h), judged on the
// file as it is open, so that no rename in between changes what was judged (POSIX).

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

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

// True when fd, the open file the engine would open by the name name, is one of the own files
// of the database whose header page is databaseHeader and whose file is database (a shadow must
// name that file as its root; where it is unknown, no shadow is the database's).
bool IsOwnFileOpen(int fd, const std::string& name, std::string_view databaseHeader,
                   std::optional<TFileId> database);

} // namespace nuvro
