#include "database_ownership.h"
#include "file_bytes.h"
#include "file_descriptor_posix.h"
#include "open_file_ownership_posix.h"
#include "outside_opener.h"
#include "outside_opener_filter.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nuvro {

namespace {

// A request: what is asked, the engine's open flags and the length of the database's path;
// then, for a file, the database's path and the name to open, or, for a connection, the
// address. An answer: the error (0 when a file or a socket came with it), then a refusal's text.
enum class TRequestKind : std::int32_t { OwnFile, ServerConnection };

struct TRequestHead {
    TRequestKind Kind = TRequestKind::OwnFile;
    std::int32_t Flags = 0;
    std::uint32_t DatabaseLength = 0;
};

constexpr std::size_t LargestRequest = sizeof(TRequestHead) + 2 * PATH_MAX;
constexpr std::size_t LargestAnswer = 1024;

constexpr const char* NotItsOwn = "that is not one of its own";

// The kernel's open, past the write guard's exports.
int KernelOpen(const char* path, int flags) {
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, 0));
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

std::string CannotLook(int error) {
    return std::string("that the reader may not open to see whether it is one of its own (") +
           std::strerror(error) + ")";
}

TOutsideOpen Refused(std::string why) {
    return {-1, EACCES, std::move(why)};
}

// The opener's judgement of a file asked for, in its own process: the open file, or why none.
TOutsideOpen OpenOwnFileOf(const std::string& dataFolder, const std::string& database,
                           const std::string& name, int flags) {
    // Made, truncated, unnamed, or open for writing alone: never a file judged by its content.
    if ((flags & O_ACCMODE) == O_WRONLY || (flags & O_TRUNC) != 0 ||
        (flags & O_TMPFILE) == O_TMPFILE) {
        return Refused(NotItsOwn);
    }
    // The database the reader reads is a file the launcher named in the data folder (maybe a
    // link there); a reader asking for another one gets nothing.
    const std::size_t slash = database.rfind('/');
    if (slash == std::string::npos || RealPath(database.substr(0, slash + 1)) != dataFolder) {
        return Refused(NotItsOwn);
    }
    const TFileDescriptor databaseFile(
        KernelOpen(database.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat databaseStatus {};
    if (databaseFile.Get() < 0 || fstat(databaseFile.Get(), &databaseStatus) != 0 ||
        !S_ISREG(databaseStatus.st_mode)) {
        return Refused(NotItsOwn);
    }
    const std::string header = ReadFileBytes(databaseFile.Get(), 0, LargestPageSize);

    // Opened once, as the engine asked but never made, never blocking on a device or a pipe;
    // judged and handed over as it is.
    constexpr int Kept = O_ACCMODE | O_DIRECT | O_SYNC | O_DSYNC | O_NOATIME | O_LARGEFILE;
    TFileDescriptor candidate(
        KernelOpen(name.c_str(), (flags & Kept) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (candidate.Get() < 0) {
        const int error = errno;
        return Refused(error == ENOENT ? "that does not exist" : CannotLook(error));
    }
    struct stat status {};
    if (fstat(candidate.Get(), &status) != 0) {
        return Refused(CannotLook(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused("that is not a regular file");
    }
    const bool itself = FileIdOf(status) == FileIdOf(databaseStatus);
    if (!itself && !IsOwnFileOpen(candidate.Get(), name, header, FileIdOf(databaseStatus))) {
        return Refused(NotItsOwn);
    }
    if ((flags & O_NONBLOCK) == 0) {
        fcntl(candidate.Get(), F_SETFL, fcntl(candidate.Get(), F_GETFL) & ~O_NONBLOCK);
    }
    return {candidate.Release(), 0, {}};
}

// True for an address of the loopback (127.0.0.0/8, ::1, or the former as IPv6 writes it),
// with its port.
bool IsLoopback(const sockaddr_storage& address, std::uint16_t& port) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        port = ntohs(v4.sin_port);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        port = ntohs(v6.sin6_port);
        return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr) ||
               (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127);
    }
    return false;
}

// The opener's connection for the reader: to the server's port on the loopback alone.
TOutsideOpen ConnectionTo(std::string_view bytes, std::optional<std::uint16_t> serverPort) {
    sockaddr_storage address{};
    std::uint16_t port = 0;
    if (bytes.size() > sizeof address || bytes.size() < sizeof(sa_family_t)) {
        return {-1, EINVAL, {}};
    }
    std::memcpy(&address, bytes.data(), bytes.size());
    if (!serverPort || !IsLoopback(address, port) || port != *serverPort) {
        return {-1, ENETUNREACH, {}};
    }
    TFileDescriptor connection(socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.Get() < 0) {
        return {-1, errno, {}};
    }
    int result = 0;
    do {
        // The kernel's connect: the program's own, exported for the engine, is not for this.
        result = static_cast<int>(
            syscall(SYS_connect, connection.Get(), &address, static_cast<socklen_t>(bytes.size())));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return {-1, errno, {}};
    }
    return {connection.Release(), 0, {}};
}

bool SendAnswer(int socket, const TOutsideOpen& answer) {
    const std::int32_t error = answer.Fd >= 0 ? 0 : (answer.Error != 0 ? answer.Error : EACCES);
    std::string bytes(reinterpret_cast<const char*>(&error), sizeof error);
    bytes += answer.Refusal.substr(0, LargestAnswer - sizeof error);
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    if (answer.Fd >= 0) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &answer.Fd, sizeof(int));
    }
    ssize_t sent = 0;
    do {
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

TOutsideOpen Answer(std::string_view request, const std::string& dataFolder,
                    std::optional<std::uint16_t> serverPort) {
    TRequestHead head;
    if (request.size() < sizeof head) {
        return Refused(NotItsOwn);
    }
    std::memcpy(&head, request.data(), sizeof head);
    request.remove_prefix(sizeof head);
    if (head.Kind == TRequestKind::ServerConnection) {
        return ConnectionTo(request, serverPort);
    }
    if (head.Kind != TRequestKind::OwnFile || head.DatabaseLength > request.size()) {
        return Refused(NotItsOwn);
    }
    const std::string database(request.substr(0, head.DatabaseLength));
    const std::string name(request.substr(head.DatabaseLength));
    if (name.empty() || database.find('\0') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return Refused(NotItsOwn);
    }
    return OpenOwnFileOf(dataFolder, database, name, head.Flags);
}

// The opener's life: one request after another until the reader's end of the socket closes.
[[noreturn]] void Serve(int socket, const std::string& dataFolder,
                        std::optional<std::uint16_t> serverPort) {
    std::string request(LargestRequest, '\0');
    for (;;) {
        const ssize_t got = recv(socket, request.data(), request.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            _exit(0);
        }
        const TOutsideOpen answer =
            Answer(std::string_view(request).substr(0, static_cast<std::size_t>(got)), dataFolder,
                   serverPort);
        const bool sent = SendAnswer(socket, answer);
        if (answer.Fd >= 0) {
            close(answer.Fd);
        }
        if (!sent) {
            _exit(0);
        }
    }
}

// The forked opener keeps nothing of the reader's but its socket (as descriptor 3): the
// launcher sees the reader's end when the reader's pipes close, and the opener ends with it.
[[noreturn]] void BecomeOpener(int socket, pid_t reader, const std::string& dataFolder,
                               std::optional<std::uint16_t> serverPort) {
    // Not dumpable: no process of the account reads its memory or takes its descriptors.
    if (prctl(PR_SET_DUMPABLE, 0) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
        getppid() != reader) {
        _exit(0);
    }
    prctl(PR_SET_NAME, "nuvro-outside");
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = KernelOpen("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
        dup2(socket, 3) < 0 || close_range(4, ~0U, 0) != 0 || !LoadOutsideOpenerFilter(3)) {
        _exit(0);
    }
    Serve(3, dataFolder, serverPort);
}

} // namespace

TOutsideOpener::TOutsideOpener(const std::filesystem::path& dataFolder,
                               std::optional<std::uint16_t> serverPort) {
    const std::string folder = RealPath(dataFolder.string());
    int ends[2];
    if (folder.empty() || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    const pid_t reader = getpid();
    const pid_t process = fork();
    if (process == 0) {
        BecomeOpener(ends[1], reader, folder, serverPort);
    }
    close(ends[1]);
    if (process < 0) {
        close(ends[0]);
        return;
    }
    socket_ = ends[0];
    process_ = process;
}

TOutsideOpener::~TOutsideOpener() {
    if (socket_ >= 0) {
        close(socket_);
        waitpid(process_, nullptr, 0);
    }
}

TOutsideOpen TOutsideOpener::OpenOwnFile(const std::string& database, const std::string& name,
                                         int flags) const {
    if (database.size() > PATH_MAX || name.size() > PATH_MAX) {
        return Refused(CannotLook(ENAMETOOLONG));
    }
    const TRequestHead head{TRequestKind::OwnFile, flags,
                            static_cast<std::uint32_t>(database.size())};
    std::string request(reinterpret_cast<const char*>(&head), sizeof head);
    request += database;
    request += name;
    return Ask(std::move(request), flags);
}

TOutsideOpen TOutsideOpener::ConnectToServer(std::string_view address) const {
    const TRequestHead head{TRequestKind::ServerConnection, 0, 0};
    std::string request(reinterpret_cast<const char*>(&head), sizeof head);
    request += address;
    TOutsideOpen connection = Ask(std::move(request), O_CLOEXEC);
    connection.Refusal.clear();
    return connection;
}

TOutsideOpen TOutsideOpener::Ask(std::string request, int flags) const {
    if (socket_ < 0) {
        return Refused(CannotLook(EACCES));
    }
    ssize_t sent = 0;
    do {
        sent = send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    std::string answer(LargestAnswer, '\0');
    iovec part{answer.data(), answer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t got = -1;
    if (sent == static_cast<ssize_t>(request.size())) {
        do {
            got = recvmsg(socket_, &message, MSG_CMSG_CLOEXEC);
        } while (got < 0 && errno == EINTR);
    }
    int fd = -1;
    for (cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr; header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
        }
    }
    TFileDescriptor received(fd);
    std::int32_t error = EACCES;
    if (got < static_cast<ssize_t>(sizeof error)) {
        // The opener is gone (it was killed, or ran out of memory): nothing outside is opened.
        return Refused(CannotLook(EACCES));
    }
    std::memcpy(&error, answer.data(), sizeof error);
    if (error != 0 || fd < 0) {
        return {-1, error != 0 ? error : EACCES,
                answer.substr(sizeof error, static_cast<std::size_t>(got) - sizeof error)};
    }
    if ((flags & O_CLOEXEC) == 0) {
        fcntl(fd, F_SETFD, 0);
    }
    return {received.Release(), 0, {}};
}

} // namespace nuvro
