// The program's own open, creat, fopen, truncate, unlink, remove and rename. Exported by the
// program (see mapping_interposer.list), they come before the C library's for every library it
// loads, the Firebird client and its engine among them: each call that would write or create a
// file is judged first (write_guard.h). Reading is left to the confinement (Landlock).

// The checking variants of the C library's headers would define some of these names inline.
#undef _FORTIFY_SOURCE

#include "database_ownership.h"
#include "reader_protocol.h"
#include "write_guard.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nuvro {

namespace {

// The largest page of a Firebird 3 database.
constexpr std::size_t LargestPageSize = 32768;

struct TIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TIdentity&) const = default;
};

TIdentity IdentityOf(const struct stat& status) {
    return TIdentity{status.st_dev, status.st_ino};
}

// The kernel's open, past every export of this program.
int KernelOpen(int folder, const char* path, int flags, mode_t mode) {
    return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

// Up to length bytes from the start of the open file.
std::string ReadStart(int fd, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t part = pread(fd, bytes.data() + got, length - got, static_cast<off_t>(got));
        if (part <= 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    bytes.resize(got);
    return bytes;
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
    std::string Path;
    std::optional<TIdentity> Identity;
    std::string Header;
    // The engine's lock folder, its real path.
    std::string LockFolder;
};

// What the judge says of a write: allowed, allowed for the file of that identity alone (the
// open must lead to it), or refused for the reason given (the end of the file's message).
struct TVerdict {
    bool Allowed = false;
    std::optional<TIdentity> Expected;
    std::string Reason;
};

// One for the process by nature, as the exported symbols are: every thread of the engine opens
// its files through them. Set by the reader's main thread between reads.
std::mutex GuardLock;
int AnswerFd = -1;
std::optional<TGuardedRead> Current;

// The name the engine gave, as a path that leads where the call leads.
std::string NameOf(int folder, const char* path) {
    if (path[0] == '/' || folder == AT_FDCWD) {
        return path;
    }
    return "/proc/self/fd/" + std::to_string(folder) + "/" + path;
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
TVerdict Judge(const TGuardedRead& read, const std::string& name, bool itself) {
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
    if (read.Identity && IdentityOf(status) == *read.Identity) {
        return TVerdict{true, read.Identity, {}};
    }
    if (!S_ISREG(status.st_mode)) {
        return Refuse("that is not a regular file");
    }
    const int fd =
        KernelOpen(AT_FDCWD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        return Refuse(
            std::string("that the reader may not open to see whether it is one of its own (") +
            std::strerror(errno) + ")");
    }
    struct stat opened {};
    const bool known = fstat(fd, &opened) == 0;
    const std::string start = ReadStart(fd, OwnedFilePagesLooked * LargestPageSize);
    close(fd);
    const auto isTheDatabase = [&](const std::string& databaseName) {
        struct stat database {};
        return read.Identity && stat(databaseName.c_str(), &database) == 0 &&
               IdentityOf(database) == *read.Identity;
    };
    if (!known || !IsOwnDatabaseFile(read.Header, name, start, isTheDatabase)) {
        return Refuse(NotItsOwn);
    }
    return TVerdict{true, IdentityOf(opened), {}};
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

// The open of path with flags, judged first when it writes or creates; a refused one ends the
// program with the file's answer.
int GuardedOpen(int folder, const char* path, int flags, mode_t mode) {
    if (path == nullptr || !Writes(flags)) {
        return KernelOpen(folder, path, flags, mode);
    }
    const std::lock_guard lock(GuardLock);
    if (!Current) {
        return KernelOpen(folder, path, flags, mode);
    }
    const std::string name = NameOf(folder, path);
    // An unnamed file made in a folder: judged as the folder is.
    const bool inFolder = (flags & O_TMPFILE) == O_TMPFILE;
    const TVerdict verdict = Judge(*Current, name, inFolder);
    if (!verdict.Allowed) {
        FailAndEnd(*Current, path, verdict.Reason);
    }
    const int fd = KernelOpen(folder, path, flags, mode);
    struct stat opened {};
    if (fd >= 0 && verdict.Expected &&
        (fstat(fd, &opened) != 0 || IdentityOf(opened) != *verdict.Expected)) {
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

void GuardWritesFor(const std::string& path) {
    TGuardedRead read;
    read.Path = path;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        read.Identity = IdentityOf(status);
    }
    const int fd =
        KernelOpen(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd >= 0) {
        read.Header = ReadStart(fd, LargestPageSize);
        close(fd);
    }
    // The engine's default where the site's engines share their locks and nobody set the
    // variable; the engine makes that folder when it is not there yet.
    const char* locks = std::getenv("FIREBIRD_LOCK");
    const std::string lockFolder = locks != nullptr && *locks == '/' ? locks : "/tmp/firebird";
    read.LockFolder = RealPath(lockFolder);
    if (read.LockFolder.empty()) {
        read.LockFolder = lockFolder;
    }
    const std::lock_guard lock(GuardLock);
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

int rename(const char* from, const char* to) {
    nuvro::MayChange(from);
    nuvro::MayChange(to, true);
    return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

} // extern "C"
