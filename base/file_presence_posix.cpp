#include "file_presence.h"

#include <sys/stat.h>

namespace nuvro {

// stat follows links, so a link to a file counts as the file and a dangling link as absent.
// Any failure (no entry, no folder, a folder that cannot be searched) means absent.
bool FileIsPresent(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

} // namespace nuvro
