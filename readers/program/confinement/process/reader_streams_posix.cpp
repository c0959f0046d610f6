/*
 * Duplicates descriptor 1 before dup2 replaces it, so Out still reaches the launcher.
 */
#include "reader_streams.h"

#include <cstdlib>
#include <unistd.h>

namespace nuvro {

TReaderStreams TakeStandardStreams() {
    const int out = dup(STDOUT_FILENO);
    if (out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::exit(3);
    }
    return {stdin, fdopen(out, "wb")};
}

} // namespace nuvro
