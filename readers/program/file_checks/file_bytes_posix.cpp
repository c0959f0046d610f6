/*
 * Gathers partial reads with pread, which leaves the descriptor's own offset unmoved, until length
 * bytes are there.
 */
#include "file_bytes.h"

#include <cerrno>
#include <unistd.h>

namespace nuvro {

std::string ReadFileBytes(int fd, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t part =
            pread(fd, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
        // A signal interrupted the read before any byte came; got is unchanged, so the same read
        // is repeated.
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part <= 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace nuvro
