/*
 * Opens a database file on POSIX and answers everything after that from the one descriptor. Open
 * takes the kind and the size from a single fstat, so Size stays as it was at the open, while
 * ReadAt reads the file as it is at the call.
 */
#include "database_file.h"
#include "file_bytes.h"
#include "file_descriptor_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvro {

struct TDatabaseFile::THandle {
    TFileDescriptor Descriptor;
};

TDatabaseFile::TDatabaseFile(std::unique_ptr<THandle> handle, TFileKind kind, std::uint64_t size)
    : handle_(std::move(handle)), kind_(kind), size_(size) {}

// Defaulted here, not in the header, because unique_ptr can only delete THandle where the type is
// complete.
TDatabaseFile::~TDatabaseFile() = default;
TDatabaseFile::TDatabaseFile(TDatabaseFile&&) noexcept = default;
TDatabaseFile& TDatabaseFile::operator=(TDatabaseFile&&) noexcept = default;

// O_NONBLOCK makes the open of a FIFO return at once; O_NOCTTY keeps a terminal from becoming the
// reader's. A regular file reads the same either way.
std::optional<TDatabaseFile> TDatabaseFile::Open(const std::string& path) {
    auto handle = std::make_unique<THandle>(
        THandle{TFileDescriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))});
    struct stat status {};
    // fstat asks the descriptor, not the path, so a file renamed into its place meanwhile cannot
    // change the answer.
    if (handle->Descriptor.Get() < 0 || fstat(handle->Descriptor.Get(), &status) != 0) {
        return std::nullopt;
    }
    const TFileKind kind = S_ISREG(status.st_mode)   ? TFileKind::Regular
                           : S_ISDIR(status.st_mode) ? TFileKind::Folder
                                                     : TFileKind::Other;
    return TDatabaseFile(std::move(handle), kind, static_cast<std::uint64_t>(status.st_size));
}

std::intptr_t TDatabaseFile::NativeHandle() const {
    return handle_->Descriptor.Get();
}

std::string TDatabaseFile::ReadAt(std::uint64_t offset, std::size_t length) const {
    return ReadFileBytes(handle_->Descriptor.Get(), offset, length);
}

} // namespace nuvro
