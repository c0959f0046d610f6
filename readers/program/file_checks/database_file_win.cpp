/*
 * Opens a database file on Windows and keeps its handle for all later reads. Open sorts what it
 * got into folder, regular file or other and notes the size once; ReadAt gives each read its own
 * position, so calls do not depend on one another's order.
 */
#include "database_file.h"
#include "handle_win.h"
#include "utf16.h"

#include <windows.h>

namespace nuvro {

struct TDatabaseFile::THandle {
    // Qualified, since inside this class THandle alone means this struct.
    nuvro::THandle File;
};

TDatabaseFile::TDatabaseFile(std::unique_ptr<THandle> handle, TFileKind kind, std::uint64_t size)
    : handle_(std::move(handle)), kind_(kind), size_(size) {}

TDatabaseFile::~TDatabaseFile() = default;
TDatabaseFile::TDatabaseFile(TDatabaseFile&&) noexcept = default;
TDatabaseFile& TDatabaseFile::operator=(TDatabaseFile&&) noexcept = default;

// Shared every way, so that the engine's own open after this is refused nothing; a folder opens
// too (FILE_FLAG_BACKUP_SEMANTICS), as the engine then reports it.
std::optional<TDatabaseFile> TDatabaseFile::Open(const std::string& path) {
    // A path that does not convert to UTF-16 counts as a file that cannot be opened.
    const std::optional<std::wstring> name = Utf16FromUtf8(path);
    if (!name) {
        return std::nullopt;
    }
    auto handle = std::make_unique<THandle>(THandle{nuvro::THandle(CreateFileW(
        name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr))});
    BY_HANDLE_FILE_INFORMATION information{};
    if (!Valid(handle->File)) {
        return std::nullopt;
    }
    // What opened but is no disk file, such as a pipe, or gives no information is reported as
    // Other with size 0, not as nothing.
    if (GetFileType(handle->File.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle->File.get(), &information)) {
        return TDatabaseFile(std::move(handle), TFileKind::Other, 0);
    }
    const TFileKind kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                               ? TFileKind::Folder
                               : TFileKind::Regular;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined; high 1 and low 5
    // give 4294967301.
    const std::uint64_t size =
        (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    return TDatabaseFile(std::move(handle), kind, size);
}

std::intptr_t TDatabaseFile::NativeHandle() const {
    return reinterpret_cast<std::intptr_t>(handle_->File.get());
}

std::string TDatabaseFile::ReadAt(std::uint64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        // The position goes in as two halves: 0x100000010 becomes OffsetHigh 1 and Offset 0x10.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + got);
        at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
        DWORD part = 0;
        // The end of the file and a failed read both end the loop, and the bytes read so far are
        // kept.
        if (!ReadFile(handle_->File.get(), bytes.data() + got, static_cast<DWORD>(length - got),
                      &part, &at) ||
            part == 0) {
            break;
        }
        got += part;
    }
    bytes.resize(got);
    return bytes;
}

} // namespace nuvro
