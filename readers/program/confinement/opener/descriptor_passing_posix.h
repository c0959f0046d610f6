#pragma once
// One message on a local socket with at most one open file passed along with it (SCM_RIGHTS):
// how the reader and its opener of outside files hand each other files (POSIX).

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace nuvro {

// Sends bytes as one message on socket, with fd passed along when it is not -1; true when all
// of them went.
bool SendWithDescriptor(int socket, std::string_view bytes, int fd);

// One message received.
struct TReceivedMessage {
    // The bytes received into the caller's buffer; 0 at the end, -1 on an error.
    ssize_t Size = -1;
    // The file passed along, close-on-exec, owned by the caller; -1 when none came.
    int Fd = -1;
};

// Receives one message of at most capacity bytes into buffer.
TReceivedMessage ReceiveWithDescriptor(int socket, char* buffer, std::size_t capacity);

} // namespace nuvro
