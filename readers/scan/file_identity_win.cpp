#include "file_identity.h"
#include "handle_win.h"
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
    const THandle file(CreateFileW(widePath->c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!Valid(file) || GetFileInformationByHandle(file.get(), &information) == 0) {
        return std::nullopt;
    }
    return TFileIdentity{information.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                             information.nFileIndexLow,
                         // The Windows reader is not held to one account's files.
                         std::nullopt};
}

} // namespace nuvro
