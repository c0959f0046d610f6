/*
 * Wraps sendmsg and recvmsg so that the bytes travel in one iovec and a descriptor beside them as
 * an SCM_RIGHTS control message, both retrying after a signal.
 */
#include "descriptor_passing_posix.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace nuvro {

bool SendWithDescriptor(int socket, std::string_view bytes, int fd) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    // With a negative fd the control fields stay null and zero, so the bytes go alone.
    if (fd >= 0) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, so no SIGPIPE is raised.
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

TReceivedMessage ReceiveWithDescriptor(int socket, char* buffer, std::size_t capacity) {
    iovec part{buffer, capacity};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    TReceivedMessage received;
    do {
        // Close-on-exec is set as the descriptor arrives, so no fork and exec in another thread
        // can slip in between and inherit it.
        received.Size = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (received.Size < 0 && errno == EINTR);
    // At the end or on an error no control data is read, and Fd keeps its -1.
    for (cmsghdr* header = received.Size > 0 ? CMSG_FIRSTHDR(&message) : nullptr; header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(&received.Fd, CMSG_DATA(header), sizeof(int));
        }
    }
    return received;
}

} // namespace nuvro
