#include "file_presence.h"
#include "utf16.h"

#include <windows.h>

namespace nuvro {

// The attributes are read from the folder entry without opening the file; the file system
// matches the name without regard to letter case. Any failure (no entry, no folder, no right
// to search it, a name with wildcards) means absent.
bool FileIsPresent(const std::string& path) {
    const auto widePath = Utf16FromUtf8(path);
    if (!widePath || widePath->empty()) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(widePath->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace nuvro
