#include "reader_system_call_filter.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <seccomp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nuvro {

// Sockets: local datagrams, the kernel's routing table (which name lookups read) and TCP; no
// UDP, no raw or packet sockets; io_uring, which would reach the same calls past this filter,
// not at all. No local stream socket either: Landlock does not rule connecting to one bound to
// a path, and the session's bus is one, through which code in a reader could have the user's
// service manager start any program. The system's name services that answer over one (nscd,
// sssd, systemd's user database) then go unasked, and the C library reads the files instead. The
// conditions compare whole registers, so a value with high bits set to slip past one is refused,
// never let through.
bool LoadReaderSystemCallFilter(int landlockAbi) {
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) {
        return false;
    }
    bool made = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const auto refuse = [&](int call, int error, auto... conditions) {
        made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)),
                                        call, sizeof...(conditions), conditions...) == 0;
    };
    refuse(SCMP_SYS(execve), EPERM);
    refuse(SCMP_SYS(execveat), EPERM);
    refuse(SCMP_SYS(io_uring_setup), EPERM);
    for (scmp_datum_t family = 0; family < AF_MAX; ++family) {
        if (family != AF_UNIX && family != AF_INET && family != AF_INET6 && family != AF_NETLINK) {
            refuse(SCMP_SYS(socket), EAFNOSUPPORT, SCMP_A0(SCMP_CMP_EQ, family));
        }
    }
    constexpr scmp_datum_t TypeMask = 0xF;
    for (const scmp_datum_t type : {SOCK_STREAM, SOCK_SEQPACKET}) {
        refuse(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, AF_UNIX),
               SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, type));
    }
    for (const scmp_datum_t family : {AF_INET, AF_INET6}) {
        for (scmp_datum_t type = 0; type <= TypeMask; ++type) {
            if (type != SOCK_STREAM) {
                refuse(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, family),
                       SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, type));
            }
        }
    }
    refuse(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, AF_NETLINK),
           SCMP_A2(SCMP_CMP_NE, 0));
    if (landlockAbi < 3) {
        // openat2 takes its flags in a structure a filter cannot read: callers fall back to
        // openat when it is missing.
        refuse(SCMP_SYS(truncate), EPERM);
        refuse(SCMP_SYS(creat), EPERM);
        refuse(SCMP_SYS(openat2), ENOSYS);
        refuse(SCMP_SYS(open), EPERM, SCMP_A1(SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC));
        refuse(SCMP_SYS(openat), EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC));
    }
    if (landlockAbi < 6) {
        const auto self = static_cast<scmp_datum_t>(getpid());
        refuse(SCMP_SYS(kill), EPERM, SCMP_A0(SCMP_CMP_NE, self), SCMP_A1(SCMP_CMP_NE, 0));
        refuse(SCMP_SYS(tgkill), EPERM, SCMP_A0(SCMP_CMP_NE, self));
        refuse(SCMP_SYS(rt_sigqueueinfo), EPERM, SCMP_A0(SCMP_CMP_NE, self));
        refuse(SCMP_SYS(rt_tgsigqueueinfo), EPERM, SCMP_A0(SCMP_CMP_NE, self));
        // A thread id alone may be any process's.
        refuse(SCMP_SYS(tkill), EPERM);
        refuse(SCMP_SYS(pidfd_send_signal), EPERM);
    }
    made = made && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return made;
}

} // namespace nuvro
