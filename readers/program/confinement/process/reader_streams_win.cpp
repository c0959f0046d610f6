/*
 * Saves the original output in a duplicate before redirecting stdout.
 */
#include "reader_streams.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>

namespace nuvro {

TReaderStreams TakeStandardStreams() {
    const int out = _dup(_fileno(stdout));
    if (out < 0 || _dup2(_fileno(stderr), _fileno(stdout)) < 0) {
        std::exit(3);
    }
    // Text mode would write byte 0A as 0D 0A, corrupting binary messages.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(out, _O_BINARY);
    return {stdin, _fdopen(out, "wb")};
}

} // namespace nuvro
