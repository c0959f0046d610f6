#pragma once
// What code inside a reader (a library a test preloads into it) sends the reader's opener of
// outside files, worded as the reader's own code words it: the kind, the flags (or the port) and
// the length of the database's path, then the database's path and the name.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace nuvro::test {

enum TOpenerRequestKind : std::int32_t { OpenerOwnFile = 0, OpenerServerPort = 2 };

// The opener's socket: the reader's one local packet socket; -1 without one.
inline int OpenerSocket() {
    for (int fd = 3; fd < 1024; ++fd) {
        int type = 0;
        int domain = 0;
        socklen_t length = sizeof type;
        socklen_t domainLength = sizeof domain;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
            getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength) == 0 &&
            type == SOCK_SEQPACKET && domain == AF_UNIX) {
            return fd;
        }
    }
    return -1;
}

// 0 when the opener handed over a file (kept in *handed when asked for, else closed) or took
// the request, else the error it gave.
inline int AskOpener(int socket, TOpenerRequestKind kind, int flags,
                     const std::string& database = {}, const std::string& name = {},
                     int* handed = nullptr) {
    struct {
        std::int32_t Kind;
        std::int32_t Flags;
        std::uint32_t DatabaseLength;
    } head{kind, flags, static_cast<std::uint32_t>(database.size())};
    std::string request(reinterpret_cast<const char*>(&head), sizeof head);
    request += database + name;
    if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return errno;
    }
    std::array<char, 1024> answer{};
    iovec part{answer.data(), answer.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (got < static_cast<ssize_t>(sizeof(std::int32_t))) {
        return EPIPE;
    }
    std::int32_t error = 0;
    std::memcpy(&error, answer.data(), sizeof error);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_type == SCM_RIGHTS) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            if (handed != nullptr) {
                *handed = fd;
            } else {
                close(fd);
            }
        }
    }
    return error;
}

} // namespace nuvro::test
