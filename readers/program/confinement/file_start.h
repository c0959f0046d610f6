#pragma once
// The first bytes of an open file, read where they are, whatever the file's offset.

#include <cstddef>
#include <string>

namespace nuvro {

// Up to length bytes from the start of the open file fd: fewer when it is shorter or a read
// fails.
std::string ReadFileStart(int fd, std::size_t length);

} // namespace nuvro
