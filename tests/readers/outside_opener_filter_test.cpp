// The opener's seccomp filter, loaded in a child process: what serving a request takes (reading
// a request and answering it with a descriptor, resolving, opening and reading an existing file,
// a TCP connection to the loopback) stays, and what an opener taken over by a crafted request
// would try next is refused: making or truncating files, other sockets, sending anywhere but to
// the reader, starting a process, signalling or looking into another, mapping code.

#include "file_descriptor_posix.h"
#include "files.h"
#include "outside_opener_filter.h"
#include "temporary_folder.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it must run before another call can change it. strerrorname_np gives the
// constant's name, such as EPERM, which does not vary with the locale.
std::string Outcome(bool allowed) {
    return allowed ? "allowed" : strerrorname_np(errno);
}

// A descriptor handed over the socket, as the opener answers.
bool SendDescriptor(int socket, int fd) {
    // One byte of payload carries the descriptor and gives both ends a length of 1 to check.
    char byte = 0;
    iovec part{&byte, 1};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // CMSG_FIRSTHDR yields null unless msg_controllen already covers a header, so the control
    // buffer is attached first.
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counts: 20 bytes against 24 on
    // 64-bit Linux.
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    return sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

TEST(OutsideOpenerFilter, AllowsServingRequestsAndNothingElse) {
    const TTemporaryFolder folder;
    const fs::path file = folder.Path() / "own.Nuvro";
    WriteFile(file, "a database's own file");
    // The link leads back to its own folder, so the path through it reaches the same file but
    // makes the lookup follow a link.
    fs::create_symlink(folder.Path(), folder.Path() / "link");
    const std::string linked = (folder.Path() / "link" / "own.Nuvro").string();

    const TFileDescriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port stays 0, so the kernel picks a free one; getsockname then writes it into address,
    // which the child copies at the fork.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    // Nothing accepts here: the kernel completes a connection within the backlog, which is enough
    // for the child's connect.
    ASSERT_EQ(listen(listener.Get(), 4), 0);
    ASSERT_EQ(getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

    // The child's one way out is the socket the filter lets it answer on.
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, so the one-byte answer and the report that follows
    // arrive as two separate messages.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const TFileDescriptor ours(ends[0]);
    TFileDescriptor theirs(ends[1]);
    // The reader's input, which the launcher's requests are passed on to.
    int input[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input), 0);
    const TFileDescriptor readerInput(input[0]);
    TFileDescriptor passedOn(input[1]);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Loaded after the fork because a seccomp filter cannot be taken off again: the test
        // process itself must stay free of it. _exit also keeps the child from running the
        // destructors and exit handlers it copied.
        if (!LoadOutsideOpenerFilter(theirs.Get(), passedOn.Get())) {
            _exit(2);
        }
        std::string report;
        // The argument is evaluated just before the call, so errno is still that of the attempt
        // being noted. The lines gather in memory and leave in one message at the end.
        const auto note = [&](const char* what, bool allowed) {
            report += std::string(what) + ": " + Outcome(allowed) + "\n";
        };
        const auto opens = [&](const std::string& path, int flags) {
            const int fd = openat(AT_FDCWD, path.c_str(), flags, 0600);
            if (fd >= 0) {
                close(fd);
            }
            return fd >= 0;
        };
        char request[64];
        // Blocks until the parent sends its "?", which comes after the parent has closed its
        // copies of the child's ends.
        note("request", recv(theirs.Get(), request, sizeof request, 0) > 0);
        note("pass on", send(passedOn.Get(), "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1);
        char resolved[PATH_MAX];
        // A file named as a folder: realpath asks the kernel whether it is one.
        note("resolve as a folder", realpath((linked + "/").c_str(), resolved) != nullptr);
        note("resolve file", realpath(linked.c_str(), resolved) != nullptr &&
                                 resolved == fs::canonical(file).string());
        const int own =
            openat(AT_FDCWD, linked.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        note("open for reading", own >= 0);
        struct stat status {};
        note("status", fstat(own, &status) == 0 && stat(linked.c_str(), &status) == 0);
        char bytes[8];
        // Offset 2 of "a database's own file" leaves 19 bytes, so all 8 asked for ("database")
        // must come back.
        note("read", pread(own, bytes, sizeof bytes, 2) == sizeof bytes);
        // The status flags belong to the open file description, which the handed-over descriptor
        // shares, so the parent can check there that O_NONBLOCK is gone.
        note("blocking as asked", fcntl(own, F_SETFL, fcntl(own, F_GETFL) & ~O_NONBLOCK) == 0);
        note("answer with it", SendDescriptor(theirs.Get(), own));
        note("open for writing", opens(file, O_RDWR | O_DSYNC | O_NONBLOCK | O_CLOEXEC));
        note("make", opens((folder.Path() / "new").string(), O_RDWR | O_CREAT | O_CLOEXEC));
        note("truncate", opens(file, O_RDWR | O_TRUNC | O_CLOEXEC));
        note("open a folder", opens(folder.Path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        note("unlink", unlink(file.c_str()) == 0);
        note("duplicate", fcntl(own, F_DUPFD_CLOEXEC, 0) >= 0);
        const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        note("tcp", connection >= 0);
        note("connect",
             connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        note("send on it", send(connection, "x", 1, MSG_NOSIGNAL) == 1);
        note("write on it", write(connection, "x", 1) == 1);
        // This and the next two each change one argument of the allowed TCP socket: the type, then
        // the family, then the protocol.
        note("udp", socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) >= 0);
        note("local stream", socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) >= 0);
        note("mptcp", socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_MPTCP) >= 0);
        // 64 MiB is beyond the largest size glibc serves from its heap, so this takes an anonymous
        // mapping; the next attempt differs in asking for PROT_EXEC.
        note("allocate", std::string(64 << 20, 'x').size() == (64 << 20));
        note("map code", mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                              0) != MAP_FAILED);
        // execl returns only on failure. Were it let through, the child would be replaced and the
        // parent would receive an empty report.
        note("run", execl("/bin/true", "true", static_cast<char*>(nullptr)) == 0);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            _exit(0);
        }
        note("fork", grandchild > 0);
        // Unhandled, SIGUSR1 ends a process, so a signal that got through would stop the whole
        // test.
        note("signal another", kill(parent, SIGUSR1) == 0);
        note("trace another", ptrace(PTRACE_ATTACH, parent, nullptr, nullptr) == 0);
        send(theirs.Get(), report.data(), report.size(), MSG_NOSIGNAL);
        _exit(0);
    }
    // With the parent's copies closed, a child that ends early makes the parent's reads return
    // instead of waiting forever.
    theirs = TFileDescriptor();
    passedOn = TFileDescriptor();
    ASSERT_EQ(send(ours.Get(), "?", 1, MSG_NOSIGNAL), 1);
    char byte = 0;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    iovec part{&byte, 1};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ASSERT_EQ(recvmsg(ours.Get(), &message, MSG_CMSG_CLOEXEC), 1);
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    // Had the child failed to send the descriptor, the report would be the first message, cut to
    // one byte: the length would still be 1, but no control header would come with it.
    ASSERT_NE(header, nullptr);
    int handed = -1;
    std::memcpy(&handed, CMSG_DATA(header), sizeof(int));
    const TFileDescriptor received(handed);
    EXPECT_EQ(fcntl(received.Get(), F_GETFL) & O_NONBLOCK, 0);

    // The report must fit in this buffer, as a packet socket drops what exceeds it; a failed read
    // becomes an empty report.
    std::string report(4096, '\0');
    const ssize_t got = recv(ours.Get(), report.data(), report.size(), 0);
    report.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // ENOTDIR is the kernel's own answer for a regular file, so that query passed the filter; a
    // refusal reads EPERM.
    EXPECT_EQ(report, "request: allowed\n"
                      "pass on: allowed\n"
                      "resolve as a folder: ENOTDIR\n"
                      "resolve file: allowed\n"
                      "open for reading: allowed\n"
                      "status: allowed\n"
                      "read: allowed\n"
                      "blocking as asked: allowed\n"
                      "answer with it: allowed\n"
                      "open for writing: allowed\n"
                      "make: EPERM\n"
                      "truncate: EPERM\n"
                      "open a folder: EPERM\n"
                      "unlink: EPERM\n"
                      "duplicate: EPERM\n"
                      "tcp: allowed\n"
                      "connect: allowed\n"
                      "send on it: EPERM\n"
                      "write on it: EPERM\n"
                      "udp: EPERM\n"
                      "local stream: EPERM\n"
                      "mptcp: EPERM\n"
                      "allocate: allowed\n"
                      "map code: EPERM\n"
                      "run: EPERM\n"
                      "fork: EPERM\n"
                      "signal another: EPERM\n"
                      "trace another: EPERM\n");
    // Checks on disk that the refused unlink and creation had no effect.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder.Path() / "new"));
}

} // namespace
} // namespace nuvro::test
