#include "file_identity.h"
#include "utf16.h"

#include <windows.h>

namespace nuvro {

std::optional<TFileIdentity> FileIdentityOf(const std::string& path) {
    const auto widePath = Utf16FromUtf8(path);
    if (!widePath) {
        return std::nullopt;
    }
    // No access asked for: only the file's information is read, and every sharing mode is
    // allowed, so the open never stands in the way of a reader that has the file open. Backup
    // semantics let a folder be opened too.
    HANDLE file =
        CreateFileW(widePath->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return TFileIdentity{information.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                             information.nFileIndexLow};
}

} // namespace nuvro
