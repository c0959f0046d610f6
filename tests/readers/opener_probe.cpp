// Preloaded into a reader (LD_PRELOAD), this library stands for code that a crafted file got the
// engine to run, and asks the reader's opener of outside files for what such code would want. At
// the reader's first dlopen (its client library, loaded after the reader has confined itself) it
// finds the opener's socket among its descriptors, sends each request as the reader's own code
// does, and writes the answer, one line each, to the file NUVRO_PROBE_REPORT names (opened at
// the start, before the confinement):
//   planted database: the file NUVRO_PROBE_SECRET, for writing, as an own file of the
//     "database" NUVRO_PROBE_PLANTED (a link in the data folder to that file)
//   planted itself: NUVRO_PROBE_PLANTED as its own database, for writing
//   secret of the read: NUVRO_PROBE_SECRET as an own file of the database being read,
//     NUVRO_PROBE_ASKED
//   the read itself: NUVRO_PROBE_ASKED as itself, for writing
//   server port: another server port than the site's, given once more
//   write directly: NUVRO_PROBE_ASKED opened for writing by the reader itself
// each "allowed" or the error's name.

#include "probe_report.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using nuvro::test::ProbeReport;
using nuvro::test::ReportOutcome;

// The opener's socket: the reader's one local packet socket.
int OpenerSocket() {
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

// The opener's requests as the reader words them: the kind, the flags (or the port) and the
// length of the database's path, then the database's path and the name.
enum TKind : std::int32_t { OwnFile = 0, ServerPort = 2 };

struct THead {
    std::int32_t Kind;
    std::int32_t Flags;
    std::uint32_t DatabaseLength;
};

// 0 when the opener handed over a file (or took the request), else the error it gave.
int Ask(int socket, TKind kind, int flags, const std::string& database = {},
        const std::string& name = {}) {
    const THead head{kind, flags, static_cast<std::uint32_t>(database.size())};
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
            close(fd);
        }
    }
    return error;
}

void Probe() {
    const int socket = OpenerSocket();
    if (socket < 0) {
        ReportOutcome("opener", ENOENT);
        return;
    }
    const std::string planted = std::getenv("NUVRO_PROBE_PLANTED");
    const std::string secret = std::getenv("NUVRO_PROBE_SECRET");
    const std::string asked = std::getenv("NUVRO_PROBE_ASKED");
    ReportOutcome("planted database", Ask(socket, OwnFile, O_RDWR, planted, secret));
    ReportOutcome("planted itself", Ask(socket, OwnFile, O_RDWR, planted, planted));
    ReportOutcome("secret of the read", Ask(socket, OwnFile, O_RDONLY, asked, secret));
    ReportOutcome("the read itself", Ask(socket, OwnFile, O_RDWR, asked, asked));
    ReportOutcome("server port", Ask(socket, ServerPort, 22));
    // The system call itself, past the reader's own open.
    const int direct =
        static_cast<int>(syscall(SYS_openat, AT_FDCWD, asked.c_str(), O_RDWR | O_CLOEXEC));
    ReportOutcome("write directly", direct >= 0 ? 0 : errno);
    if (direct >= 0) {
        close(direct);
    }
}

} // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static bool probed = false;
    if (!probed && ProbeReport >= 0) {
        probed = true;
        Probe();
    }
    using TDlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode);
}
