#include "database_ownership.h"
#include "descriptor_passing_posix.h"
#include "file_bytes.h"
#include "file_descriptor_posix.h"
#include "open_file_ownership_posix.h"
#include "outside_opener.h"
#include "outside_opener_filter.h"
#include "reader_protocol.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace nuvro {

namespace {

// A request: what is asked, the engine's open flags (for the server's port: the port, or -1 for
// none) and the length of the database's path; then, for a file, the database's path and the
// name to open, or, for a connection, the address; for the judged database, its path, with the
// reader's open file of it attached. An answer: the error (0 when a file or a socket came with
// it), then a refusal's text.
enum class TRequestKind : std::int32_t { OwnFile, ServerConnection, ServerPort, JudgedDatabase };

struct TRequestHead {
    TRequestKind Kind = TRequestKind::OwnFile;
    std::int32_t Flags = 0;
    std::uint32_t DatabaseLength = 0;
};

constexpr std::size_t LargestRequest = sizeof(TRequestHead) + 2 * PATH_MAX;
constexpr std::size_t LargestAnswer = 1024;

constexpr const char* NotItsOwn = "that is not one of its own";

// Where the opener's descriptors are, once it has become the opener.
constexpr int RequestSocket = 3;
constexpr int LauncherInput = 4;
constexpr int ReaderInput = 5;
// How much of the launcher's input the opener holds for a reader that does not take it: the
// launcher sends a few paths ahead of the answers, far less than this.
constexpr std::size_t LargestBacklog = 1 << 20;

// The kernel's open, past the write guard's exports.
int KernelOpen(const char* path, int flags) {
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, 0));
}

// How many of the databases the launcher sent last the opener keeps open: the launcher sends a
// reader a few paths ahead of its answers, and the reader reads them in that order.
constexpr std::size_t DatabasesKept = 32;

// A database the launcher asked the reader to read: its path as sent, and the file that path led
// to as the request passed, kept open, so that no name changed since (a link repointed, a file
// renamed over it) makes another file the database; else the system's error of that open, or
// nothing (a file that is no regular file, or one of another owner than the reader's).
struct TAskedDatabase {
    std::string Path;
    TFileDescriptor File;
    int OpenError = 0;
};

// What the opener knows: the databases the launcher asked the reader to read, learnt from the
// launcher's own requests as they pass; the one account whose files the reader is sent (the
// launcher sends a reader the files of one owner, and a file of another is taken for none); and
// the site's server port, once it is given.
struct TOpenerKnowledge {
    std::deque<TAskedDatabase> AskedDatabases;
    std::optional<uid_t> Owner;
    TRequestDecoder Decoder;
    // The launcher's input lost its framing: the reader fails the same way, and the opener
    // learns no more of it.
    bool InputBroken = false;
    bool PortGiven = false;
    std::optional<std::uint16_t> ServerPort;

    void Learn(std::string_view bytes) {
        if (InputBroken) {
            return;
        }
        try {
            for (TRequest& request : Decoder.Feed(bytes)) {
                if (auto* read = std::get_if<TReadRequest>(&request)) {
                    Keep(std::move(read->Path));
                }
            }
        } catch (const EProtocolError&) {
            InputBroken = true;
        }
    }

    void Keep(std::string path) {
        TAskedDatabase asked{std::move(path), TFileDescriptor(), 0};
        TFileDescriptor file(
            KernelOpen(asked.Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status {};
        if (file.Get() < 0) {
            asked.OpenError = errno;
        } else if (fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode) &&
                   Owner.value_or(status.st_uid) == status.st_uid) {
            Owner = status.st_uid;
            asked.File = std::move(file);
        }
        AskedDatabases.push_back(std::move(asked));
        if (AskedDatabases.size() > DatabasesKept) {
            AskedDatabases.pop_front();
        }
    }

    // The database the launcher sent by path, the latest of that path; nothing for one it did
    // not send.
    const TAskedDatabase* Asked(const std::string& path) const {
        for (auto asked = AskedDatabases.rbegin(); asked != AskedDatabases.rend(); ++asked) {
            if (asked->Path == path) {
                return &*asked;
            }
        }
        return nullptr;
    }
};

std::string CannotLook(int error) {
    return std::string("that the reader may not open to see whether it is one of its own (") +
           std::strerror(error) + ")";
}

// The flags of the engine's open that the opener's own keeps: access, caching and syncing; never
// making, truncating, or anything but an existing file's data.
constexpr int EngineFlagsKept = O_ACCMODE | O_DIRECT | O_SYNC | O_DSYNC | O_NOATIME | O_LARGEFILE;

// file, opened without blocking, handed over blocking or not as the engine asked.
TOutsideOpen Handed(TFileDescriptor file, int flags) {
    if ((flags & O_NONBLOCK) == 0) {
        fcntl(file.Get(), F_SETFL, fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
    }
    return {file.Release(), 0, {}};
}

// A file the opener judged and will not open: EPERM, apart from the system's own refusals.
TOutsideOpen Refused(std::string why) {
    return {-1, EPERM, std::move(why)};
}

// The opener's judgement of a file asked for, in its own process: the open file, or why none.
TOutsideOpen OpenOwnFileOf(const TOpenerKnowledge& knowledge, const std::string& database,
                           const std::string& name, int flags) {
    // Made, truncated, unnamed, or open for writing alone: never a file judged by its content.
    if ((flags & O_ACCMODE) == O_WRONLY || (flags & O_TRUNC) != 0 ||
        (flags & O_TMPFILE) == O_TMPFILE) {
        return Refused(NotItsOwn);
    }
    // The database is one the launcher asked this reader to read, by the launcher's own path
    // (maybe a link in the data folder), as the file it led to then; a reader asking for any
    // other gets nothing.
    const TAskedDatabase* asked = knowledge.Asked(database);
    if (asked == nullptr) {
        return Refused(NotItsOwn);
    }
    if (asked->OpenError != 0) {
        // A database the account may not open: the engine reports it as its own open would.
        return {-1, asked->OpenError, CannotLook(asked->OpenError)};
    }
    const TFileDescriptor& databaseFile = asked->File;
    if (databaseFile.Get() < 0) {
        return Refused(NotItsOwn);
    }
    struct stat databaseStatus {};
    if (fstat(databaseFile.Get(), &databaseStatus) != 0) {
        return Refused(NotItsOwn);
    }
    const std::string header = ReadFileBytes(databaseFile.Get(), 0, LargestPageSize);

    // Opened once, as the engine asked but never made, never blocking on a device or a pipe,
    // never through a link (the engine names a database's own files by their real names);
    // judged and handed over as it is.
    TFileDescriptor candidate(KernelOpen(name.c_str(), (flags & EngineFlagsKept) | O_NONBLOCK |
                                                           O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (candidate.Get() < 0) {
        // The system's refusal as it is: a file the account may read but not write is opened
        // for reading by the engine next.
        const int error = errno;
        return {-1, error,
                error == ENOENT  ? "that does not exist"
                : error == ELOOP ? "that is a symbolic link"
                                 : CannotLook(error)};
    }
    struct stat status {};
    if (fstat(candidate.Get(), &status) != 0) {
        return Refused(CannotLook(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused("that is not a regular file");
    }
    const bool itself = FileIdOf(status) == FileIdOf(databaseStatus);
    if (!itself &&
        !IsOwnFileOpen(candidate.Get(), name, header, JudgedDatabaseOf(databaseStatus))) {
        return Refused(NotItsOwn);
    }
    return Handed(std::move(candidate), flags);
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
    // 0 with no descriptor: a request that asks for none was taken.
    const std::int32_t error = answer.Fd >= 0 ? 0 : answer.Error;
    std::string bytes(reinterpret_cast<const char*>(&error), sizeof error);
    bytes += answer.Refusal.substr(0, LargestAnswer - sizeof error);
    return SendWithDescriptor(socket, bytes, answer.Fd);
}

// The database the launcher asked for, opened anew for the engine from the reader's own open
// file of it, judged: when that is the very file the launcher's path led to as the request
// passed, so that a name changed since leads the engine to no other file. Never made or
// truncated.
TOutsideOpen OpenJudgedDatabaseOf(const TOpenerKnowledge& knowledge, const std::string& database,
                                  int judged, int flags) {
    const TAskedDatabase* asked = knowledge.Asked(database);
    struct stat kept {};
    struct stat status {};
    if (asked == nullptr || asked->File.Get() < 0 || fstat(asked->File.Get(), &kept) != 0 ||
        judged < 0 || fstat(judged, &status) != 0 || FileIdOf(status) != FileIdOf(kept)) {
        return Refused("that was replaced while the reader looked at it");
    }
    const std::string itself = "/proc/self/fd/" + std::to_string(asked->File.Get());
    TFileDescriptor reopened(
        KernelOpen(itself.c_str(), (flags & EngineFlagsKept) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (reopened.Get() < 0) {
        const int error = errno;
        return {-1, error, CannotLook(error)};
    }
    return Handed(std::move(reopened), flags);
}

TOutsideOpen Answer(std::string_view request, TOpenerKnowledge& knowledge, int judged) {
    TRequestHead head;
    if (request.size() < sizeof head) {
        return Refused(NotItsOwn);
    }
    std::memcpy(&head, request.data(), sizeof head);
    request.remove_prefix(sizeof head);
    if (head.Kind == TRequestKind::ServerPort) {
        if (knowledge.PortGiven || head.Flags < -1 || head.Flags > 0xFFFF) {
            return {-1, EPERM, {}};
        }
        knowledge.PortGiven = true;
        if (head.Flags >= 0) {
            knowledge.ServerPort = static_cast<std::uint16_t>(head.Flags);
        }
        return {-1, 0, {}};
    }
    if (head.Kind == TRequestKind::ServerConnection) {
        return ConnectionTo(request, knowledge.ServerPort);
    }
    if (head.Kind == TRequestKind::JudgedDatabase) {
        return OpenJudgedDatabaseOf(knowledge, std::string(request), judged, head.Flags);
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
    return OpenOwnFileOf(knowledge, database, name, head.Flags);
}

// One request of the reader, answered; false when the reader is gone. A descriptor comes with
// the request for the judged database alone.
bool ServeRequest(TOpenerKnowledge& knowledge) {
    std::string request(LargestRequest, '\0');
    const TReceivedMessage got =
        ReceiveWithDescriptor(RequestSocket, request.data(), request.size());
    const TFileDescriptor judged(got.Fd);
    if (got.Size <= 0) {
        return false;
    }
    const TOutsideOpen answer =
        Answer(std::string_view(request).substr(0, static_cast<std::size_t>(got.Size)), knowledge,
               judged.Get());
    const bool sent = SendAnswer(RequestSocket, answer);
    if (answer.Fd >= 0) {
        close(answer.Fd);
    }
    return sent;
}

// The opener's life: the launcher's input passed on to the reader as it comes, learnt from on
// the way, and the reader's requests answered, until the reader's end of the requests closes.
// Nothing waits on one side while the other has something: a reader inside a read that asks for
// a file is answered while its input waits.
[[noreturn]] void Serve() {
    TOpenerKnowledge knowledge;
    std::string backlog;
    bool inputOpen = true;
    bool readerInputOpen = true;
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        if (!inputOpen && backlog.empty() && readerInputOpen) {
            // The launcher's end of the input, passed on once all before it is.
            close(ReaderInput);
            readerInputOpen = false;
        }
        pollfd watched[3] = {{RequestSocket, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLOUT, 0}};
        if (inputOpen && backlog.size() < LargestBacklog) {
            watched[1].fd = LauncherInput;
        }
        if (readerInputOpen && !backlog.empty()) {
            watched[2].fd = ReaderInput;
        }
        if (poll(watched, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(0);
        }
        if (watched[0].revents != 0 && !ServeRequest(knowledge)) {
            _exit(0);
        }
        if (watched[1].revents != 0) {
            const ssize_t got = read(LauncherInput, buffer.data(), buffer.size());
            if (got > 0) {
                const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
                // Learnt before the reader can see it, so that a read the reader begins is
                // always one the opener knows.
                knowledge.Learn(bytes);
                backlog += bytes;
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(LauncherInput);
                inputOpen = false;
            }
        }
        if (watched[2].revents != 0) {
            const ssize_t sent =
                send(ReaderInput, backlog.data(), backlog.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                backlog.erase(0, static_cast<std::size_t>(sent));
            } else if (sent < 0 && errno != EINTR && errno != EAGAIN) {
                // The reader shut its input (an end request): nothing more reaches it.
                backlog.clear();
                close(ReaderInput);
                readerInputOpen = false;
            }
        }
    }
}

// The forked opener keeps nothing of the reader's but its three descriptors, moved to 3, 4 and
// 5: the launcher sees the reader's end when the reader's pipes close, and the opener ends with
// it.
[[noreturn]] void BecomeOpener(int socket, int launcherInput, int readerInput, pid_t reader) {
    // Not dumpable: no process of the account reads its memory or takes its descriptors.
    if (prctl(PR_SET_DUMPABLE, 0) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
        getppid() != reader) {
        _exit(0);
    }
    prctl(PR_SET_NAME, "nuvro-outside");
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Above every descriptor it is moved to, so that no move overwrites another.
    const int kept[] = {fcntl(socket, F_DUPFD, 16), fcntl(launcherInput, F_DUPFD, 16),
                        fcntl(readerInput, F_DUPFD, 16)};
    const int null = KernelOpen("/dev/null", O_RDWR);
    if (null < 0 || kept[0] < 0 || kept[1] < 0 || kept[2] < 0 || dup2(null, 0) < 0 ||
        dup2(null, 1) < 0 || dup2(null, 2) < 0 || dup2(kept[0], RequestSocket) < 0 ||
        dup2(kept[1], LauncherInput) < 0 || dup2(kept[2], ReaderInput) < 0 ||
        close_range(ReaderInput + 1, ~0U, 0) != 0 ||
        !LoadOutsideOpenerFilter(RequestSocket, ReaderInput)) {
        _exit(0);
    }
    Serve();
}

} // namespace

TOutsideOpener::TOutsideOpener(int launcherInput) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    TFileDescriptor ours(ends[0]);
    TFileDescriptor theirs(ends[1]);
    // The reader's new input: a socket like the launcher's link, so that an end request can
    // shut its reading half.
    int input[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        return;
    }
    TFileDescriptor readerInput(input[0]);
    TFileDescriptor openerOutput(input[1]);
    const pid_t reader = getpid();
    const pid_t process = fork();
    if (process == 0) {
        BecomeOpener(theirs.Get(), launcherInput, openerOutput.Get(), reader);
    }
    if (process < 0) {
        return;
    }
    shutdown(readerInput.Get(), SHUT_WR);
    socket_ = ours.Release();
    readerInput_ = readerInput.Release();
    process_ = process;
}

TOutsideOpener::~TOutsideOpener() {
    if (readerInput_ >= 0) {
        close(readerInput_);
    }
    if (socket_ >= 0) {
        close(socket_);
        waitpid(process_, nullptr, 0);
    }
}

int TOutsideOpener::TakeReaderInput() {
    return std::exchange(readerInput_, -1);
}

bool TOutsideOpener::AllowServerPort(std::optional<std::uint16_t> serverPort) const {
    const TRequestHead head{TRequestKind::ServerPort, serverPort ? *serverPort : -1, 0};
    const TOutsideOpen answer =
        Ask(std::string(reinterpret_cast<const char*>(&head), sizeof head), O_CLOEXEC);
    return answer.Error == 0;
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

TOutsideOpen TOutsideOpener::OpenJudgedDatabase(const std::string& database, int judged,
                                                int flags) const {
    if (database.size() > PATH_MAX) {
        return Refused(CannotLook(ENAMETOOLONG));
    }
    const TRequestHead head{TRequestKind::JudgedDatabase, flags,
                            static_cast<std::uint32_t>(database.size())};
    std::string request(reinterpret_cast<const char*>(&head), sizeof head);
    request += database;
    return Ask(std::move(request), flags, judged);
}

TOutsideOpen TOutsideOpener::Ask(std::string request, int flags, int attached) const {
    if (socket_ < 0) {
        return Refused(CannotLook(EACCES));
    }
    const bool sent = SendWithDescriptor(socket_, request, attached);
    std::string answer(LargestAnswer, '\0');
    TReceivedMessage got;
    if (sent) {
        got = ReceiveWithDescriptor(socket_, answer.data(), answer.size());
    }
    TFileDescriptor received(got.Fd);
    const int fd = got.Fd;
    std::int32_t error = EACCES;
    if (got.Size < static_cast<ssize_t>(sizeof error)) {
        // The opener is gone (it was killed, or ran out of memory): nothing outside is opened.
        return Refused(CannotLook(EACCES));
    }
    std::memcpy(&error, answer.data(), sizeof error);
    if (error != 0 || fd < 0) {
        return {-1, error,
                answer.substr(sizeof error, static_cast<std::size_t>(got.Size) - sizeof error)};
    }
    if ((flags & O_CLOEXEC) == 0) {
        fcntl(fd, F_SETFD, 0);
    }
    return {received.Release(), 0, {}};
}

} // namespace nuvro
