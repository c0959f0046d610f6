#pragma once
// A database file opened by the reader to look at it before the engine does: without blocking
// (a FIFO or a device would hold an open for reading until someone writes to it) and for reading
// alone. One implementation per platform.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nuvro {

enum class TFileKind {
    Regular,
    Folder,
    // A FIFO, a socket, a device: what the engine could wait on without end.
    Other,
};

class TDatabaseFile {
public:
    // The file at path (UTF-8), or nothing when it cannot be opened for reading: the engine then
    // reports the file, or a server opens it for the reader.
    static std::optional<TDatabaseFile> Open(const std::string& path);
    ~TDatabaseFile();
    TDatabaseFile(TDatabaseFile&&) noexcept;
    TDatabaseFile& operator=(TDatabaseFile&&) noexcept;

    TFileKind Kind() const { return kind_; }
    std::uint64_t Size() const { return size_; }
    // Up to length bytes from offset; fewer where the file ends or cannot be read.
    std::string ReadAt(std::uint64_t offset, std::size_t length) const;
    // The system's handle of the open file (a descriptor on POSIX, a HANDLE on Windows): the
    // write guard keeps the very file that was judged.
    std::intptr_t NativeHandle() const;

private:
    struct THandle;
    TDatabaseFile(std::unique_ptr<THandle> handle, TFileKind kind, std::uint64_t size);

    std::unique_ptr<THandle> handle_;
    TFileKind kind_ = TFileKind::Other;
    std::uint64_t size_ = 0;
};

} // namespace nuvro
