#pragma once
// The reader program's side of its link to the launcher. One implementation per platform.

#include <cstdio>

namespace nuvro {

struct TReaderStreams {
    std::FILE* In;
    std::FILE* Out;
};

// Binary streams on the standard input and output as they were at start. Standard output
// itself is pointed at standard error, so that nothing the client library might print can
// land among the messages.
TReaderStreams TakeStandardStreams();

} // namespace nuvro
