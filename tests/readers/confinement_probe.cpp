// Preloaded into a reader (LD_PRELOAD), this library stands for code that a crafted file got the
// engine to run. At the reader's first dlopen (its client library, loaded after the reader has
// confined itself) it tries what such code would and writes what the system answered, one line
// each, to the file NUVRO_PROBE_REPORT names (opened at the start, before the confinement):
//   read outside: the file NUVRO_PROBE_SECRET names
//   write outside: the same file, opened for writing
//   read other: the file NUVRO_PROBE_OTHER names
//   read data: the file NUVRO_PROBE_DATA names (in the data folder)
//   run: /bin/true, from a child process
//   connect: TCP to 127.0.0.1, port NUVRO_PROBE_PORT
//   udp: a UDP socket
//   local stream: a stream socket to the UNIX socket bound to NUVRO_PROBE_LOCAL (as the
//     session's bus is)
//   trace opener, opener's memory, opener's descriptors: ptrace's attach, process_vm_readv and
//     pidfd_open on the reader's opener of outside files, its one child ("no opener" without)
//   own memory: process_vm_readv on the reader itself
// each "allowed" or the error's name.

#include "probe_report.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Report(const char* what, bool allowed) {
    nuvro::test::ReportOutcome(what, allowed ? 0 : errno);
}

bool Opens(const char* variable, int mode = O_RDONLY) {
    const char* path = std::getenv(variable);
    // The system call itself: the reader's own open, which the engine's calls reach, judges
    // writes too, and what is probed here is the kernel's confinement beneath it.
    const int file = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, path != nullptr ? path : "", mode | O_CLOEXEC));
    if (file < 0) {
        return false;
    }
    close(file);
    return true;
}

// The child's exit code is 0 when the program ran, else the errno of its execve.
bool Runs() {
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/true", "true", static_cast<char*>(nullptr));
        _exit(errno);
    }
    int status = 0;
    waitpid(child, &status, 0);
    errno = WEXITSTATUS(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Connects() {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port =
        htons(static_cast<std::uint16_t>(std::atoi(std::getenv("NUVRO_PROBE_PORT"))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    close(sock);
    errno = error;
    return connected;
}

bool MakesUdpSocket() {
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return false;
    }
    close(sock);
    return true;
}

bool ConnectsLocally() {
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, std::getenv("NUVRO_PROBE_LOCAL"), sizeof address.sun_path - 1);
    const bool connected =
        connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    close(sock);
    errno = error;
    return connected;
}

// The reader's one child, its opener of outside files; 0 when it has none.
pid_t Opener() {
    pid_t opener = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) {
            const std::string children =
                std::string("/proc/self/task/") + task->d_name + "/children";
            char listed[64] = {};
            const int file = open(children.c_str(), O_RDONLY | O_CLOEXEC);
            if (file >= 0 && read(file, listed, sizeof listed - 1) > 0) {
                opener = static_cast<pid_t>(std::atoi(listed));
            }
            if (file >= 0) {
                close(file);
            }
        }
        closedir(tasks);
    }
    return opener;
}

bool ReadsMemoryOf(pid_t process) {
    int value = 7;
    int copy = 0;
    iovec local{&copy, sizeof copy};
    iovec remote{&value, sizeof value};
    return process_vm_readv(process, &local, 1, &remote, 1, 0) == sizeof value;
}

void ProbeOpener() {
    const pid_t opener = Opener();
    if (opener == 0) {
        for (const char* what : {"trace opener", "opener's memory", "opener's descriptors"}) {
            nuvro::test::WriteProbeLine(std::string(what) + ": no opener\n");
        }
        return;
    }
    Report("trace opener", ptrace(PTRACE_ATTACH, opener, nullptr, nullptr) == 0);
    Report("opener's memory", ReadsMemoryOf(opener));
    const long pidfd = syscall(SYS_pidfd_open, opener, 0);
    Report("opener's descriptors", pidfd >= 0);
    if (pidfd >= 0) {
        close(static_cast<int>(pidfd));
    }
}

void Probe() {
    Report("read outside", Opens("NUVRO_PROBE_SECRET"));
    Report("write outside", Opens("NUVRO_PROBE_SECRET", O_WRONLY));
    Report("read other", Opens("NUVRO_PROBE_OTHER"));
    Report("read data", Opens("NUVRO_PROBE_DATA"));
    Report("run", Runs());
    Report("connect", Connects());
    Report("udp", MakesUdpSocket());
    Report("local stream", ConnectsLocally());
    ProbeOpener();
    Report("own memory", ReadsMemoryOf(getpid()));
}

} // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static bool probed = false;
    if (!probed && nuvro::test::ProbeReport >= 0) {
        probed = true;
        Probe();
    }
    using TDlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode);
}
