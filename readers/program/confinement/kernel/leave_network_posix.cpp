#include "leave_network.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace nuvro {

namespace {

std::string StaysOpen(int error) {
    return std::string("embedded reads keep the network: the kernel lets the reader make no "
                       "network namespace of its own (") +
           std::strerror(error) + ")";
}

// Writes text to one of the process's own files in /proc; false when that fails.
bool WriteProcFile(const char* path, const std::string& text) {
    const int file = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC));
    if (file < 0) {
        return false;
    }
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

} // namespace

std::string LeaveTheNetwork() {
    if (unshare(CLONE_NEWNET) == 0) {
        return {};
    }
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return StaysOpen(errno);
    }
    // Files, locks and the engine see the same account as before; no other id exists here.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map",
                       std::to_string(user) + " " + std::to_string(user) + " 1") ||
        !WriteProcFile("/proc/self/gid_map",
                       std::to_string(group) + " " + std::to_string(group) + " 1")) {
        throw std::runtime_error(std::string("The reader could not keep its account in its own "
                                             "network namespace: ") +
                                 std::strerror(errno));
    }
    // The new user namespace gave this process every capability over it; the reader needs none.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capset, &header, none) != 0) {
        throw std::runtime_error(std::string("The reader could not drop its capabilities: ") +
                                 std::strerror(errno));
    }
    return {};
}

} // namespace nuvro
