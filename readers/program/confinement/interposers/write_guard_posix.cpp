// The program's own open, creat, fopen, truncate, unlink, remove, rename and connect. Exported
// by the program (see write_guard.list), they come before the C library's for every library it
// loads, the Firebird client and its engine among them: each call that would write or create a
// file is judged first (write_guard.h). Reading is left to the confinement (Landlock), but for a
// database's own files that it keeps out, which the opener of outside files opens; and so is a
// connection to the site's server from a reader off the network.

// The checking variants of the C library's headers would define some of these names inline.
#undef _FORTIFY_SOURCE

#include "database_ownership.h"
#include "file_bytes.h"
#include "file_descriptor_posix.h"
#include "leave_network.h"
#include "open_file_ownership_posix.h"
#include "outside_opener.h"
#include "reader_protocol.h"
#include "write_guard.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace nuvro {

namespace {

// The kernel's open, past every export of this program.
int KernelOpen(int folder, const char* path, int flags, mode_t mode) {
    return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

bool Beneath(const std::string& path, const std::string& folder) {
    return !folder.empty() && !path.empty() &&
           (path == folder || (path.starts_with(folder) && path[folder.size()] == '/'));
}

// The file being read now, as the guard knows it.
struct TGuardedRead {
    // As the launcher named it.
    std::string Path;
    // The file the reader's checks judged, kept open, and the real name it had then; where the
    // checks could not open it, only what the name led to when the guard began.
    TFileDescriptor Judged;
    std::string JudgedName;
    std::optional<TJudgedDatabase> Database;
    std::string Header;
    // The engine's lock folder, its real path.
    std::string LockFolder;
};

// What the judge says of a write: allowed, allowed for the file of that identity alone (the
// open must lead to it), allowed with the file already open (by the opener of outside files outside
// the confinement), or refused for the reason given (the end of the file's message).
struct TVerdict {
    bool Allowed = false;
    std::optional<TFileId> Expected;
    std::string Reason;
    int Opened = -1;
};

// One for the process by nature, as the exported symbols are: every thread of the engine opens
// its files through them. Set by the reader's main thread between reads.
std::mutex GuardLock;
int AnswerFd = -1;
std::optional<TGuardedRead> Current;
std::unique_ptr<TOutsideOpener> Opener;
std::string EngineLockFolder;
// The reader is in a network namespace of its own: connections go through the opener.
bool OwnNetwork = false;

// The name the engine gave, as a path that leads where the call leads.
std::string NameOf(int folder, const char* path) {
    if (path[0] == '/' || folder == AT_FDCWD) {
        return path;
    }
    return "/proc/self/fd/" + std::to_string(folder) + "/" + path;
}

// The name made absolute, for the opener of outside files: a process of its own, with its own
// /proc/self.
std::string AbsoluteNameOf(int folder, const char* path) {
    if (path[0] == '/') {
        return path;
    }
    char base[PATH_MAX];
    if (folder == AT_FDCWD) {
        if (getcwd(base, sizeof base) == nullptr) {
            return path;
        }
        return std::string(base) + "/" + path;
    }
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = readlink(link.c_str(), base, sizeof base);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof base) {
        return path;
    }
    return std::string(base, static_cast<std::size_t>(length)) + "/" + path;
}

std::string FolderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : name.substr(0, slash);
}

// True when the names a and b give the same name in the same folder.
bool SameName(const std::string& a, const std::string& b) {
    const std::string folder = RealPath(FolderOf(a));
    return !folder.empty() && folder == RealPath(FolderOf(b)) &&
           a.substr(a.rfind('/') + 1) == b.substr(b.rfind('/') + 1);
}

constexpr const char* NotItsOwn = "that is not one of its own";

TVerdict Allow() {
    return TVerdict{true, std::nullopt, {}};
}

TVerdict Refuse(std::string reason) {
    return TVerdict{false, std::nullopt, std::move(reason)};
}

// Whether the engine may write, create or remove the file by name (the call's own path,
// made whole): anything in its lock folder; /dev/null; the file being read; an existing file
// that is one of its database files.
// Where the reader may not open the file to look at it (it lies outside the confinement), the
// opener of outside files judges it and opens it for the engine as flags ask, when asked to.
TVerdict Judge(const TGuardedRead& read, const std::string& name, bool itself,
               const std::string& absoluteName = {}, int flags = 0) {
    if (Beneath(RealPath(itself ? name : FolderOf(name)), read.LockFolder) ||
        Beneath(RealPath(name), read.LockFolder)) {
        return Allow();
    }
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) {
        const int error = errno;
        // The file being read that is not there (any more): the open fails by itself, and the
        // engine reports the file as any client's would.
        if (error == ENOENT && SameName(name, read.Path)) {
            return Allow();
        }
        return Refuse(error == ENOENT ? "that does not exist"
                                      : std::string("that the reader may not look at (") +
                                            std::strerror(error) + ")");
    }
    if (S_ISCHR(status.st_mode) && RealPath(name) == "/dev/null") {
        return Allow();
    }
    if (read.Database && FileIdOf(status) == read.Database->File) {
        return TVerdict{true, read.Database->File, {}};
    }
    if (!S_ISREG(status.st_mode)) {
        return Refuse("that is not a regular file");
    }
    const int fd =
        KernelOpen(AT_FDCWD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        if ((error == EACCES || error == EPERM) && Opener && !absoluteName.empty()) {
            TOutsideOpen opened = Opener->OpenOwnFile(read.Path, absoluteName, flags);
            if (opened.Fd < 0) {
                return Refuse(std::move(opened.Refusal));
            }
            return TVerdict{true, std::nullopt, {}, opened.Fd};
        }
        return Refuse(
            std::string("that the reader may not open to see whether it is one of its own (") +
            std::strerror(error) + ")");
    }
    struct stat opened {};
    const bool known = fstat(fd, &opened) == 0;
    const bool own = known && IsOwnFileOpen(fd, name, read.Header, read.Database);
    close(fd);
    if (!own) {
        return Refuse(NotItsOwn);
    }
    return TVerdict{true, FileIdOf(opened), {}};
}

// Answers the launcher that the file being read names other for writing, and ends the program
// before the engine can act on the refusal. Its lock folder stays; the next reader removes it.
[[noreturn]] void FailAndEnd(const TGuardedRead& read, const std::string& other,
                             const std::string& why) {
    std::string message = ForeignWriteMessage(read.Path, other, why);
    if (message.size() > MaxFailureTextSize) {
        message.resize(MaxFailureTextSize);
    }
    const std::string bytes = EncodeAnswer(TFailureAnswer{std::move(message)});
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t part = write(AnswerFd, bytes.data() + sent, bytes.size() - sent);
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(part);
    }
    _exit(ForeignWriteExitCode);
}

bool Writes(int flags) {
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

bool WritesStream(const char* mode) {
    return std::strpbrk(mode, "wa+") != nullptr;
}

// A read-only open the confinement refused: where it is one of the database's own files, the
// opener of outside files opens it; else it stays refused.
int OpenOwnFileForReading(int folder, const char* path, int flags, int refusal) {
    const std::lock_guard lock(GuardLock);
    if (Current && Opener && (flags & O_DIRECTORY) == 0) {
        const TOutsideOpen opened =
            Opener->OpenOwnFile(Current->Path, AbsoluteNameOf(folder, path), flags);
        if (opened.Fd >= 0) {
            return opened.Fd;
        }
    }
    errno = refusal;
    return -1;
}

// True when the engine opens the database by the launcher's name for it or by the real name the
// judged file had.
bool NamesJudgedDatabase(const TGuardedRead& read, int folder, const char* path, int flags) {
    if (read.Judged.Get() < 0 || (flags & O_DIRECTORY) != 0) {
        return false;
    }
    const std::string name = path[0] == '/' ? std::string(path) : AbsoluteNameOf(folder, path);
    return name == read.Path || name == read.JudgedName;
}

// The file the opener opened for the engine's open of other: a file that the system refuses the
// account (one it may read but not write) gets the system's error, as the engine's own open
// would; one the opener judged otherwise fails the file.
int TakeOpened(const TGuardedRead& read, const std::string& other, const TOutsideOpen& opened) {
    if (opened.Fd < 0) {
        if (opened.Error != EPERM) {
            errno = opened.Error;
            return -1;
        }
        FailAndEnd(read, other, opened.Refusal);
    }
    return opened.Fd;
}

// True when the confinement refused an open with this error (as the system refuses the account
// with it too): where the opener runs, it may open the file for the engine.
bool OpenerMayOpen(int refusal) {
    return Opener && (refusal == EACCES || refusal == EPERM);
}

// The judged file itself, opened anew through its descriptor with the engine's access flags: no
// name changed since the checks (a link swapped, a file renamed over it) leads the engine to
// another file. A read never makes or truncates its database.
int OpenJudgedDatabase(const TGuardedRead& read, int flags) {
    constexpr int NotForTheJudgedFile = O_CREAT | O_EXCL | O_TRUNC | O_NOFOLLOW;
    const std::string itself = "/proc/self/fd/" + std::to_string(read.Judged.Get());
    const int fd = KernelOpen(AT_FDCWD, itself.c_str(), flags & ~NotForTheJudgedFile, 0);
    if (fd >= 0 || !Writes(flags & ~NotForTheJudgedFile) || !OpenerMayOpen(errno)) {
        return fd;
    }
    // Where the reader only reads the data folder, its opener opens the judged file anew for
    // writing, from the reader's own descriptor of it.
    return TakeOpened(
        read, read.Path,
        Opener->OpenJudgedDatabase(read.Path, read.Judged.Get(), flags & ~NotForTheJudgedFile));
}

// The open of path with flags, judged first when it writes or creates; a refused one ends the
// program with the file's answer. The database itself, by its names, is the file judged.
int GuardedOpen(int folder, const char* path, int flags, mode_t mode) {
    if (path != nullptr) {
        const std::lock_guard lock(GuardLock);
        if (Current && NamesJudgedDatabase(*Current, folder, path, flags)) {
            return OpenJudgedDatabase(*Current, flags);
        }
    }
    if (path == nullptr || !Writes(flags)) {
        const int fd = KernelOpen(folder, path, flags, mode);
        if (fd >= 0 || path == nullptr || (errno != EACCES && errno != EPERM)) {
            return fd;
        }
        return OpenOwnFileForReading(folder, path, flags, errno);
    }
    const std::lock_guard lock(GuardLock);
    if (!Current) {
        return KernelOpen(folder, path, flags, mode);
    }
    const std::string name = NameOf(folder, path);
    // An unnamed file made in a folder: judged as the folder is.
    const bool inFolder = (flags & O_TMPFILE) == O_TMPFILE;
    const TVerdict verdict = Judge(*Current, name, inFolder, AbsoluteNameOf(folder, path), flags);
    if (!verdict.Allowed) {
        FailAndEnd(*Current, path, verdict.Reason);
    }
    if (verdict.Opened >= 0) {
        return verdict.Opened;
    }
    int fd = KernelOpen(folder, path, flags, mode);
    if (fd < 0 && verdict.Expected && OpenerMayOpen(errno)) {
        // A file of the data folder for writing, which the reader only reads where its opener
        // runs (reader_allowance.h): the opener opens and judges it again, and it must be the
        // file judged here (below).
        const std::string absoluteName = AbsoluteNameOf(folder, path);
        fd = TakeOpened(*Current, absoluteName,
                        Opener->OpenOwnFile(Current->Path, absoluteName, flags));
    }
    struct stat opened {};
    if (fd >= 0 && verdict.Expected &&
        (fstat(fd, &opened) != 0 || FileIdOf(opened) != *verdict.Expected)) {
        close(fd);
        FailAndEnd(*Current, path, "that was replaced while the reader looked at it");
    }
    return fd;
}

// The same for a call that changes or removes the file by name without opening it, or that
// makes it (the target of a rename, made when it is missing).
bool MayChange(const char* path, bool makes = false) {
    const std::lock_guard lock(GuardLock);
    if (!Current || path == nullptr) {
        return true;
    }
    const std::string name = NameOf(AT_FDCWD, path);
    // Nothing by that name: the call changes nothing (the engine removes its lock files once
    // more as it unloads, after the reader removed their folder).
    struct stat status {};
    if (!makes && lstat(name.c_str(), &status) != 0 && errno == ENOENT) {
        return true;
    }
    if (!Beneath(RealPath(FolderOf(name)), Current->LockFolder) &&
        !Beneath(RealPath(name), Current->LockFolder)) {
        FailAndEnd(*Current, path, NotItsOwn);
    }
    return true;
}

// A stream opened for writing elsewhere than the guard allows is refused as the confinement
// refuses it: the engine writes its log so, and a log it cannot write costs nothing.
bool MayOpenStream(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || !WritesStream(mode)) {
        return true;
    }
    const std::lock_guard lock(GuardLock);
    if (!Current) {
        return true;
    }
    const TVerdict verdict = Judge(*Current, NameOf(AT_FDCWD, path), false);
    if (!verdict.Allowed || verdict.Expected) {
        // Database files are never opened as streams: only the log and the like are.
        errno = EACCES;
        return false;
    }
    return true;
}

// Socket options the engine may set before it connects, kept on the connection that takes
// the socket's place.
void KeepSocketOptions(int from, int to) {
    for (const auto& [level, option] : {std::pair{SOL_SOCKET, SO_KEEPALIVE},
                                        std::pair{static_cast<int>(IPPROTO_TCP), TCP_NODELAY}}) {
        int value = 0;
        socklen_t length = sizeof value;
        if (getsockopt(from, level, option, &value, &length) == 0) {
            setsockopt(to, level, option, &value, length);
        }
    }
    linger lingering{};
    socklen_t length = sizeof lingering;
    if (getsockopt(from, SOL_SOCKET, SO_LINGER, &lingering, &length) == 0) {
        setsockopt(to, SOL_SOCKET, SO_LINGER, &lingering, length);
    }
}

// A TCP connection of a reader off the network is made by the opener, which makes it only to
// the server's port on the loopback, and takes the place of the engine's socket; anything else
// goes to the kernel, which has no network here to reach.
int GuardedConnect(int fd, const sockaddr* address, socklen_t length) {
    const std::lock_guard lock(GuardLock);
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (!OwnNetwork || address == nullptr || length < sizeof(sa_family_t) ||
        (address->sa_family != AF_INET && address->sa_family != AF_INET6) ||
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM) {
        return static_cast<int>(syscall(SYS_connect, fd, address, length));
    }
    const TOutsideOpen connection =
        Opener->ConnectToServer(std::string_view(reinterpret_cast<const char*>(address), length));
    if (connection.Fd < 0) {
        errno = connection.Error;
        return -1;
    }
    KeepSocketOptions(fd, connection.Fd);
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0 && (status & O_NONBLOCK) != 0) {
        fcntl(connection.Fd, F_SETFL, fcntl(connection.Fd, F_GETFL) | O_NONBLOCK);
    }
    const int descriptor = fcntl(fd, F_GETFD);
    const int placed =
        dup3(connection.Fd, fd, descriptor >= 0 && (descriptor & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0);
    const int error = errno;
    close(connection.Fd);
    if (placed < 0) {
        errno = error;
        return -1;
    }
    return 0;
}

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(arguments, int))
               : 0;
}

} // namespace

bool WriteGuardBuiltIn() {
    return true;
}

void StartWriteGuard(std::FILE* answers) {
    const std::lock_guard lock(GuardLock);
    AnswerFd = fileno(answers);
}

std::string StartOutsideOpener() {
    auto opener = std::make_unique<TOutsideOpener>(STDIN_FILENO);
    const TFileDescriptor input(opener->TakeReaderInput());
    if (input.Get() < 0 || dup2(input.Get(), STDIN_FILENO) < 0) {
        return "database files outside the data folder stay closed, and embedded reads keep the "
               "network: the reader could not start its opener of them";
    }
    const std::lock_guard lock(GuardLock);
    Opener = std::move(opener);
    return {};
}

bool OpenerRuns() {
    const std::lock_guard lock(GuardLock);
    return Opener && Opener->Running();
}

std::string ReachOnlyTheServer(std::optional<std::uint16_t> serverPort) {
    const std::lock_guard lock(GuardLock);
    if (!Opener || !Opener->AllowServerPort(serverPort)) {
        return "embedded reads keep the network: the reader has no opener to reach the server";
    }
    std::string staysOpen = LeaveTheNetwork();
    OwnNetwork = staysOpen.empty();
    return staysOpen;
}

void GuardWritesWithin(const TReaderAllowance& allowance) {
    const std::lock_guard lock(GuardLock);
    EngineLockFolder = allowance.LockFolder.string();
}

void GuardWritesFor(const std::string& path, const TDatabaseFile* file) {
    TGuardedRead read;
    read.Path = path;
    struct stat status {};
    if (file != nullptr) {
        read.Judged =
            TFileDescriptor(fcntl(static_cast<int>(file->NativeHandle()), F_DUPFD_CLOEXEC, 0));
    }
    if (read.Judged.Get() >= 0 && fstat(read.Judged.Get(), &status) == 0) {
        read.Database = JudgedDatabaseOf(status);
        read.Header = ReadFileBytes(read.Judged.Get(), 0, LargestPageSize);
        char name[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(read.Judged.Get());
        const ssize_t length = readlink(link.c_str(), name, sizeof name);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof name) {
            read.JudgedName.assign(name, static_cast<std::size_t>(length));
        }
    } else if (stat(path.c_str(), &status) == 0) {
        // A file the reader may not open: the engine cannot open it either, and answers for it
        // (the server may read it).
        read.Judged.Close();
        read.Database = JudgedDatabaseOf(status);
    }
    const std::lock_guard lock(GuardLock);
    // The engine makes its lock folder when it is not there yet.
    read.LockFolder = RealPath(EngineLockFolder);
    if (read.LockFolder.empty()) {
        read.LockFolder = EngineLockFolder;
    }
    if (AnswerFd >= 0) {
        Current = std::move(read);
    }
}

} // namespace nuvro

using nuvro::GuardedOpen;

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = nuvro::ModeOf(flags, arguments);
    va_end(arguments);
    return GuardedOpen(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = nuvro::ModeOf(flags, arguments);
    va_end(arguments);
    return GuardedOpen(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = nuvro::ModeOf(flags, arguments);
    va_end(arguments);
    return GuardedOpen(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = nuvro::ModeOf(flags, arguments);
    va_end(arguments);
    return GuardedOpen(folder, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return GuardedOpen(AT_FDCWD, path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return GuardedOpen(AT_FDCWD, path, flags, 0);
}

int __openat_2(int folder, const char* path, int flags) {
    return GuardedOpen(folder, path, flags, 0);
}

int __openat64_2(int folder, const char* path, int flags) {
    return GuardedOpen(folder, path, flags, 0);
}

int creat(const char* path, mode_t mode) {
    return GuardedOpen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    return GuardedOpen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

FILE* fopen(const char* path, const char* mode) {
    using TFopen = FILE* (*)(const char*, const char*);
    static const auto next = nuvro::Next<TFopen>("fopen");
    return nuvro::MayOpenStream(path, mode) ? next(path, mode) : nullptr;
}

FILE* fopen64(const char* path, const char* mode) {
    using TFopen = FILE* (*)(const char*, const char*);
    static const auto next = nuvro::Next<TFopen>("fopen64");
    return nuvro::MayOpenStream(path, mode) ? next(path, mode) : nullptr;
}

int truncate(const char* path, off_t length) {
    nuvro::MayChange(path);
    return static_cast<int>(syscall(SYS_truncate, path, length));
}

int truncate64(const char* path, off64_t length) {
    nuvro::MayChange(path);
    return static_cast<int>(syscall(SYS_truncate, path, length));
}

int unlink(const char* path) {
    nuvro::MayChange(path);
    return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

int remove(const char* path) {
    using TRemove = int (*)(const char*);
    static const auto next = nuvro::Next<TRemove>("remove");
    nuvro::MayChange(path);
    return next(path);
}

int connect(int fd, const sockaddr* address, socklen_t length) {
    return nuvro::GuardedConnect(fd, address, length);
}

int rename(const char* from, const char* to) {
    nuvro::MayChange(from);
    nuvro::MayChange(to, true);
    return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

} // extern "C"
