#pragma once
// Bytes of an open file, read where they are, whatever the file's offset (POSIX).

#include <cstddef>
#include <cstdint>
#include <string>

namespace nuvro {

// Up to length bytes of the open file fd from offset: fewer where the file ends or a read fails.
std::string ReadFileBytes(int fd, std::uint64_t offset, std::size_t length);

} // namespace nuvro
