#include "reader_system_call_filter.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <netinet/in.h>
#include <seccomp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nuvro {

namespace {

// Adds refusals to a filter that allows what none of them refuses; false once one failed.
class TRefusals {
public:
    explicit TRefusals(scmp_filter_ctx filter) : filter_(filter) {}

    template <typename... TConditions> void Add(int call, int error, TConditions... conditions) {
        made_ =
            made_ && seccomp_rule_add(filter_, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)),
                                      call, sizeof...(conditions), conditions...) == 0;
    }

    bool Made() const { return made_; }

private:
    scmp_filter_ctx filter_;
    bool made_ = true;
};

// The socket's kind without SOCK_CLOEXEC and SOCK_NONBLOCK, which share its argument.
constexpr scmp_datum_t SocketTypeMask = 0xF;

// Refuses every socket type but allowed, whatever flags come with it.
void RefuseTypesBut(TRefusals& refuse, scmp_datum_t family, scmp_datum_t allowed) {
    for (scmp_datum_t type = 0; type <= SocketTypeMask; ++type) {
        if (type != allowed) {
            refuse.Add(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, family),
                       SCMP_A1(SCMP_CMP_MASKED_EQ, SocketTypeMask, type));
        }
    }
}

// Sockets, as a list of what is allowed: local datagrams, the kernel's routing table (which name
// lookups read) and TCP; nothing else of any family. TCP only by protocol 0 or IPPROTO_TCP: a
// stream socket of another protocol (MPTCP, SCTP) reaches any address as TCP would, and is not
// held by Landlock's rules on TCP ports where the reader could not leave the network. No local
// stream socket either: Landlock does not rule connecting to one bound to a path, and the
// session's bus is one, through which code in a reader could have the user's service manager
// start any program. The system's name services that answer over one (nscd, sssd, systemd's
// user database) then go unasked, and the C library reads the files instead. A pair of
// connected sockets reaches nothing else, but only local ones.
//
// The kernel reads family and protocol as 32-bit values, while seccomp compares whole 64-bit
// registers: every value above the highest allowed is refused, so one with high bits set to look
// like another is refused too. The type is compared on its low bits alone, as the kernel reads it.
void RefuseSocketsButAllowed(TRefusals& refuse) {
    for (scmp_datum_t family = 0; family < AF_NETLINK; ++family) {
        if (family != AF_UNIX && family != AF_INET && family != AF_INET6) {
            refuse.Add(SCMP_SYS(socket), EAFNOSUPPORT, SCMP_A0(SCMP_CMP_EQ, family));
        }
    }
    refuse.Add(SCMP_SYS(socket), EAFNOSUPPORT, SCMP_A0(SCMP_CMP_GT, AF_NETLINK));
    RefuseTypesBut(refuse, AF_UNIX, SOCK_DGRAM);
    for (const scmp_datum_t family : {AF_INET, AF_INET6}) {
        RefuseTypesBut(refuse, family, SOCK_STREAM);
        for (scmp_datum_t protocol = 1; protocol < IPPROTO_TCP; ++protocol) {
            refuse.Add(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, family),
                       SCMP_A2(SCMP_CMP_EQ, protocol));
        }
        refuse.Add(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, family),
                   SCMP_A2(SCMP_CMP_GT, IPPROTO_TCP));
    }
    refuse.Add(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, AF_NETLINK),
               SCMP_A2(SCMP_CMP_NE, 0));
    refuse.Add(SCMP_SYS(socketpair), EAFNOSUPPORT, SCMP_A0(SCMP_CMP_NE, AF_UNIX));
}

// No look into another process or its descriptors: the opener, forked before the confinement,
// holds what the reader may not open itself, and other programs of the account hold more.
// Landlock already keeps a confined process from tracing one outside it; this holds where
// Landlock is missing, and for what it does not rule (a process's descriptor by pidfd_open,
// comparing another's files and memory with kcmp). The engine uses none of these.
void RefuseLookingIntoProcesses(TRefusals& refuse) {
    for (const int call :
         {SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
          SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_getfd), SCMP_SYS(kcmp)}) {
        refuse.Add(call, EPERM);
    }
}

// No change to a file's mode, owner, times or extended attributes: Landlock has no right for a
// file's metadata, and a file of the account may be opened for reading (the data folder) or not
// at all, yet be made writable to others by its owner. The engine asks for these only to give
// its lock files its own account and mode, and carries on without them, as it does for any
// account but root.
void RefuseChangingFileMetadata(TRefusals& refuse) {
    for (const int call :
         {SCMP_SYS(chmod), SCMP_SYS(fchmod), SCMP_SYS(fchmodat), SCMP_SYS(chown), SCMP_SYS(fchown),
          SCMP_SYS(lchown), SCMP_SYS(fchownat), SCMP_SYS(setxattr), SCMP_SYS(lsetxattr),
          SCMP_SYS(fsetxattr), SCMP_SYS(removexattr), SCMP_SYS(lremovexattr),
          SCMP_SYS(fremovexattr), SCMP_SYS(utime), SCMP_SYS(utimes), SCMP_SYS(futimesat),
          SCMP_SYS(utimensat)}) {
        refuse.Add(call, EPERM);
    }
#if defined(__x86_64__)
    // Newer than the filter library knows by name: fchmodat2 (Linux 6.6), setxattrat and
    // removexattrat (6.13).
    for (const int call : {452, 463, 466}) {
        refuse.Add(call, EPERM);
    }
#endif
}

} // namespace

// No program started; io_uring, which would reach the calls below past this filter, not at all.
bool LoadReaderSystemCallFilter(int landlockAbi) {
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) {
        return false;
    }
    TRefusals refuse(filter);
    const bool synchronised = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    refuse.Add(SCMP_SYS(execve), EPERM);
    refuse.Add(SCMP_SYS(execveat), EPERM);
    refuse.Add(SCMP_SYS(io_uring_setup), EPERM);
    RefuseSocketsButAllowed(refuse);
    RefuseLookingIntoProcesses(refuse);
    RefuseChangingFileMetadata(refuse);
    if (landlockAbi < 3) {
        // openat2 takes its flags in a structure a filter cannot read: callers fall back to
        // openat when it is missing.
        refuse.Add(SCMP_SYS(truncate), EPERM);
        refuse.Add(SCMP_SYS(creat), EPERM);
        refuse.Add(SCMP_SYS(openat2), ENOSYS);
        refuse.Add(SCMP_SYS(open), EPERM, SCMP_A1(SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC));
        refuse.Add(SCMP_SYS(openat), EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC));
    }
    if (landlockAbi < 6) {
        const auto self = static_cast<scmp_datum_t>(getpid());
        refuse.Add(SCMP_SYS(kill), EPERM, SCMP_A0(SCMP_CMP_NE, self), SCMP_A1(SCMP_CMP_NE, 0));
        refuse.Add(SCMP_SYS(tgkill), EPERM, SCMP_A0(SCMP_CMP_NE, self));
        refuse.Add(SCMP_SYS(rt_sigqueueinfo), EPERM, SCMP_A0(SCMP_CMP_NE, self));
        refuse.Add(SCMP_SYS(rt_tgsigqueueinfo), EPERM, SCMP_A0(SCMP_CMP_NE, self));
        // A thread id alone may be any process's.
        refuse.Add(SCMP_SYS(tkill), EPERM);
        refuse.Add(SCMP_SYS(pidfd_send_signal), EPERM);
    }
    const bool made = synchronised && refuse.Made() && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return made;
}

} // namespace nuvro
