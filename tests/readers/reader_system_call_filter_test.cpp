// The reader's seccomp filter, loaded in a child process as it would be for a kernel with an
// older Landlock (the kernel here has a newer one, so the filter alone decides): what such a
// Landlock cannot refuse (truncating a file, signalling another process) the filter refuses,
// and what the engine needs stays (its own signals, sizing a file through its descriptor); and,
// whatever the kernel, what no reader needs: sockets but a few kinds, a look into a process.

#include "file_descriptor_posix.h"
#include "files.h"
#include "reader_system_call_filter.h"
#include "temporary_folder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/kcmp.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <string>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace nuvro::test {
namespace {

// What each attempt got: "allowed" or the error's name.
std::string Outcome(bool allowed) {
    return allowed ? "allowed" : strerrorname_np(errno);
}

// What attempts (a function returning its report) reported from a child process, which ends
// when it returns.
template <typename TAttempts> std::string ReportOfChild(TAttempts attempts) {
    int pipeEnds[2];
    EXPECT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const TFileDescriptor readEnd(pipeEnds[0]);
    TFileDescriptor writeEnd(pipeEnds[1]);
    const pid_t child = fork();
    if (child == 0) {
        const std::string report = attempts();
        [[maybe_unused]] const ssize_t written =
            write(writeEnd.Get(), report.data(), report.size());
        _exit(0);
    }
    writeEnd = TFileDescriptor();
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(readEnd.Get(), buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return report;
}

// In a child with the filter for landlockAbi, the attempts on file and on the parent's process
// (which ignores SIGUSR1 meanwhile), one line each.
std::string AttemptsUnderFilter(int landlockAbi, const std::string& file) {
    const pid_t parent = getpid();
    return ReportOfChild([&] {
        std::string report;
        const auto note = [&](const char* what, bool allowed) {
            report += std::string(what) + ": " + Outcome(allowed) + "\n";
        };
        if (!LoadReaderSystemCallFilter(landlockAbi)) {
            _exit(2);
        }
        note("truncate", truncate(file.c_str(), 1) == 0);
        const int truncating = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        note("open O_TRUNC", truncating >= 0);
        const int writing = open(file.c_str(), O_RDWR | O_CLOEXEC);
        note("open", writing >= 0);
        note("ftruncate", ftruncate(writing, 2) == 0);
        note("kill other", kill(parent, SIGUSR1) == 0);
        note("probe other", kill(parent, 0) == 0);
        signal(SIGUSR2, SIG_IGN);
        note("raise", raise(SIGUSR2) == 0);
        note("kill self", kill(getpid(), SIGUSR2) == 0);
        return report;
    });
}

TEST(ReaderSystemCallFilter, RefusesWhatTheKernelsLandlockCannot) {
    const TTemporaryFolder folder;
    const std::string file = (folder.Path() / "neighbour.Nuvro").string();
    // The parent would die of a SIGUSR1 that got through.
    const auto previous = signal(SIGUSR1, SIG_IGN);
    struct TCase {
        int LandlockAbi;
        const char* Expected;
    };
    const TCase cases[] = {
        // Debian 12's kernel: neither truncation nor signals ruled.
        {2, "truncate: EPERM\nopen O_TRUNC: EPERM\nopen: allowed\nftruncate: allowed\n"
            "kill other: EPERM\nprobe other: allowed\nraise: allowed\nkill self: allowed\n"},
        // Truncation ruled by Landlock, signals not yet.
        {5, "truncate: allowed\nopen O_TRUNC: allowed\nopen: allowed\nftruncate: allowed\n"
            "kill other: EPERM\nprobe other: allowed\nraise: allowed\nkill self: allowed\n"},
        // Both ruled by Landlock: the filter leaves them alone.
        {6, "truncate: allowed\nopen O_TRUNC: allowed\nopen: allowed\nftruncate: allowed\n"
            "kill other: allowed\nprobe other: allowed\nraise: allowed\nkill self: allowed\n"},
    };
    for (const TCase& c : cases) {
        WriteFile(file, "a sound company");
        EXPECT_EQ(AttemptsUnderFilter(c.LandlockAbi, file), c.Expected) << c.LandlockAbi;
    }
    signal(SIGUSR1, previous);
}

// The sockets a reader may make, whatever the kernel's Landlock: the kernel's routing table,
// local datagrams and TCP, by either of its names, and nothing else. A stream socket of another
// protocol (MPTCP, SCTP) would reach any address past the network rules that hold TCP, and a
// value whose high bits are set reads, to the kernel, as the value in its low 32 bits.
TEST(ReaderSystemCallFilter, AllowsOnlyTcpLocalDatagramsAndTheRoutingTable) {
    constexpr long HighBit = 1L << 32;
    constexpr long Flags = SOCK_CLOEXEC | SOCK_NONBLOCK;
    struct TCase {
        const char* Name;
        long Family;
        long Type;
        long Protocol;
        const char* Expected;
    };
    const TCase cases[] = {
        {"tcp", AF_INET, SOCK_STREAM, 0, "allowed"},
        {"tcp by name, with flags", AF_INET, SOCK_STREAM | Flags, IPPROTO_TCP, "allowed"},
        {"tcp6", AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0, "allowed"},
        {"tcp6 by name", AF_INET6, SOCK_STREAM, IPPROTO_TCP, "allowed"},
        {"mptcp", AF_INET, SOCK_STREAM, IPPROTO_MPTCP, "EPROTONOSUPPORT"},
        {"mptcp6, with flags", AF_INET6, SOCK_STREAM | Flags, IPPROTO_MPTCP, "EPROTONOSUPPORT"},
        {"mptcp as tcp in the high bits", AF_INET, SOCK_STREAM, HighBit | IPPROTO_MPTCP,
         "EPROTONOSUPPORT"},
        {"sctp stream", AF_INET, SOCK_STREAM, IPPROTO_SCTP, "EPROTONOSUPPORT"},
        {"sctp6 stream", AF_INET6, SOCK_STREAM, IPPROTO_SCTP, "EPROTONOSUPPORT"},
        {"udp", AF_INET, SOCK_DGRAM, 0, "EPROTONOSUPPORT"},
        {"udp6, with flags", AF_INET6, SOCK_DGRAM | Flags, IPPROTO_UDP, "EPROTONOSUPPORT"},
        {"ping", AF_INET, SOCK_DGRAM, IPPROTO_ICMP, "EPROTONOSUPPORT"},
        {"raw", AF_INET, SOCK_RAW, IPPROTO_RAW, "EPROTONOSUPPORT"},
        {"raw6", AF_INET6, SOCK_RAW, IPPROTO_RAW, "EPROTONOSUPPORT"},
        {"local datagram", AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, "allowed"},
        {"local stream", AF_UNIX, SOCK_STREAM, 0, "EPROTONOSUPPORT"},
        {"local sequenced packets", AF_UNIX, SOCK_SEQPACKET, 0, "EPROTONOSUPPORT"},
        {"routing table", AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE, "allowed"},
        {"audit", AF_NETLINK, SOCK_RAW, NETLINK_AUDIT, "EPROTONOSUPPORT"},
        {"packet", AF_PACKET, SOCK_RAW, 0, "EAFNOSUPPORT"},
        {"packet as local in the high bits", HighBit | AF_PACKET, SOCK_RAW, 0, "EAFNOSUPPORT"},
        {"crypto", AF_ALG, SOCK_SEQPACKET, 0, "EAFNOSUPPORT"},
        {"vsock", AF_VSOCK, SOCK_STREAM, 0, "EAFNOSUPPORT"},
        {"unspecified", AF_UNSPEC, SOCK_STREAM, 0, "EAFNOSUPPORT"},
    };
    const std::string report = ReportOfChild([&] {
        if (!LoadReaderSystemCallFilter(0)) {
            _exit(2);
        }
        std::string outcomes;
        for (const TCase& c : cases) {
            const long made = syscall(SYS_socket, c.Family, c.Type, c.Protocol);
            outcomes += std::string(c.Name) + ": " + Outcome(made >= 0) + "\n";
            if (made >= 0) {
                close(static_cast<int>(made));
            }
        }
        int pair[2];
        outcomes += std::string("local pair: ") +
                    Outcome(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) + "\n";
        outcomes += std::string("tcp pair: ") +
                    Outcome(socketpair(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) + "\n";
        return outcomes;
    });
    std::string expected;
    for (const TCase& c : cases) {
        expected += std::string(c.Name) + ": " + c.Expected + "\n";
    }
    expected += "local pair: allowed\ntcp pair: EAFNOSUPPORT\n";
    EXPECT_EQ(report, expected);
}

// No look into another process: not tracing it, reading or writing its memory, taking its
// descriptors or comparing its files. Each attempt here is one the kernel grants without the
// filter (a child of the process, or the process itself).
TEST(ReaderSystemCallFilter, RefusesLookingIntoAnyProcess) {
    const std::string report = ReportOfChild([] {
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            pause();
            _exit(0);
        }
        const TFileDescriptor ownPidfd(static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)));
        // A Landlock that scopes signals: the filter lets the child be ended.
        if (ownPidfd.Get() < 0 || !LoadReaderSystemCallFilter(6)) {
            _exit(2);
        }
        std::string outcomes;
        const auto note = [&](const char* what, long result) {
            outcomes += std::string(what) + ": " + Outcome(result >= 0) + "\n";
        };
        note("trace a child", ptrace(PTRACE_ATTACH, child, nullptr, nullptr));
        int value = 7;
        int copy = 0;
        iovec local{&copy, sizeof copy};
        iovec remote{&value, sizeof value};
        note("read memory", process_vm_readv(getpid(), &local, 1, &remote, 1, 0));
        note("write memory", process_vm_writev(getpid(), &remote, 1, &local, 1, 0));
        note("pidfd", syscall(SYS_pidfd_open, child, 0));
        note("take a descriptor", syscall(SYS_pidfd_getfd, ownPidfd.Get(), 0, 0));
        note("compare files", syscall(SYS_kcmp, getpid(), child, KCMP_FILE, 0, 0));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return outcomes;
    });
    EXPECT_EQ(report, "trace a child: EPERM\nread memory: EPERM\nwrite memory: EPERM\n"
                      "pidfd: EPERM\ntake a descriptor: EPERM\ncompare files: EPERM\n");
}

// A file of the account, opened for reading or not opened at all, keeps its mode, owner, times and
// attributes: its owner could otherwise make it writable to others.
TEST(ReaderSystemCallFilter, RefusesChangingAFilesMetadata) {
    const TTemporaryFolder folder;
    const std::string file = (folder.Path() / "company.Nuvro").string();
    WriteFile(file, "a company");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    const std::string report = ReportOfChild([&] {
        const TFileDescriptor opened(open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (opened.Get() < 0 || !LoadReaderSystemCallFilter(6)) {
            _exit(2);
        }
        std::string outcomes;
        const auto note = [&](const char* what, long result) {
            outcomes += std::string(what) + ": " + Outcome(result >= 0) + "\n";
        };
        note("chmod", chmod(file.c_str(), 0666));
        note("fchmod", fchmod(opened.Get(), 0666));
        note("fchmodat", fchmodat(AT_FDCWD, file.c_str(), 0666, 0));
        note("fchmodat2", syscall(452, AT_FDCWD, file.c_str(), 0666, 0));
        note("chown", chown(file.c_str(), 0, 0));
        note("fchown", fchown(opened.Get(), 0, 0));
        note("times", utimensat(AT_FDCWD, file.c_str(), nullptr, 0));
        note("attribute", setxattr(file.c_str(), "user.nuvro", "x", 1, 0));
        note("remove attribute", removexattr(file.c_str(), "user.nuvro"));
        return outcomes;
    });
    EXPECT_EQ(report, "chmod: EPERM\nfchmod: EPERM\nfchmodat: EPERM\nfchmodat2: EPERM\n"
                      "chown: EPERM\nfchown: EPERM\ntimes: EPERM\nattribute: EPERM\n"
                      "remove attribute: EPERM\n");
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

} // namespace
} // namespace nuvro::test
