#include "outside_opener_filter.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/socket.h>

namespace nuvro {

namespace {

// Adds allowances to a filter that refuses what none of them allows; false once one failed.
class TAllowances {
public:
    explicit TAllowances(scmp_filter_ctx filter) : filter_(filter) {}

    template <typename... TConditions> void Add(int call, TConditions... conditions) {
        made_ = made_ && seccomp_rule_add(filter_, SCMP_ACT_ALLOW, call, sizeof...(conditions),
                                          conditions...) == 0;
    }

    bool Made() const { return made_; }

private:
    scmp_filter_ctx filter_;
    bool made_ = true;
};

// The flags the opener opens with: reading or writing as the engine asked, never making,
// truncating or opening anything but an existing file's data, never through a link where it
// says so. Compared on the whole register, so a flag in bits the kernel ignores is refused as
// well.
constexpr scmp_datum_t OpenFlags = O_ACCMODE | O_DIRECT | O_SYNC | O_DSYNC | O_NOATIME |
                                   O_LARGEFILE | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

// Requests in and answers out, on the reader's socket alone, and the launcher's requests out to
// the reader's input (in by read, below): nothing taken over here sends anything anywhere else,
// not even over a connection it made. Waiting on both.
void AllowRequests(TAllowances& allow, int requests, int readerInput) {
    const auto socket = static_cast<scmp_datum_t>(requests);
    for (const int call :
         {SCMP_SYS(recvfrom), SCMP_SYS(recvmsg), SCMP_SYS(sendto), SCMP_SYS(sendmsg)}) {
        allow.Add(call, SCMP_A0(SCMP_CMP_EQ, socket));
    }
    allow.Add(SCMP_SYS(sendto), SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(readerInput)));
    allow.Add(SCMP_SYS(poll));
    allow.Add(SCMP_SYS(ppoll));
}

// A database's own files: resolving its folder (realpath reads links, the working folder for a
// relative name, and sees that a name ending in a slash is a folder's), opening existing files,
// their status (glibc's fstat and stat are fstatat, statx for newer callers), their bytes, and the
// blocking of a file handed back as the engine asked for it.
void AllowFiles(TAllowances& allow) {
    allow.Add(SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, ~OpenFlags, 0));
    for (const int call :
         {SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(read), SCMP_SYS(pread64),
          SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
          SCMP_SYS(getcwd), SCMP_SYS(faccessat), SCMP_SYS(faccessat2)}) {
        allow.Add(call);
    }
    for (const scmp_datum_t command : {F_GETFL, F_SETFL, F_GETFD, F_SETFD}) {
        allow.Add(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_EQ, command));
    }
}

// The connection to the server: a TCP socket, exactly as the opener makes one, and its connect
// (the address is judged before; a filter cannot read it).
void AllowConnections(TAllowances& allow) {
    for (const scmp_datum_t family : {AF_INET, AF_INET6}) {
        allow.Add(SCMP_SYS(socket), SCMP_A0(SCMP_CMP_EQ, family),
                  SCMP_A1(SCMP_CMP_EQ, SOCK_STREAM | SOCK_CLOEXEC), SCMP_A2(SCMP_CMP_EQ, 0));
    }
    allow.Add(SCMP_SYS(connect));
}

// The process itself: the C library's allocator (never mapping code), its locks, a signal
// handler inherited from the reader returning, the time, its own ids, and its end.
void AllowProcess(TAllowances& allow) {
    allow.Add(SCMP_SYS(mmap), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    for (const int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
                           SCMP_SYS(futex), SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask),
                           SCMP_SYS(clock_gettime), SCMP_SYS(getpid), SCMP_SYS(getppid),
                           SCMP_SYS(gettid), SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
        allow.Add(call);
    }
}

} // namespace

bool LoadOutsideOpenerFilter(int requests, int readerInput) {
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) {
        return false;
    }
    TAllowances allow(filter);
    AllowRequests(allow, requests, readerInput);
    AllowFiles(allow);
    AllowConnections(allow);
    AllowProcess(allow);
    const bool made = allow.Made() && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return made;
}

} // namespace nuvro
