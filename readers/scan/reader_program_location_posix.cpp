/*
 * Finds the launcher's own folder through the /proc link to the running program.
 */
#include "reader_program_location.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvro {

const char* const CompanyReaderFileName = "nuvro-company-reader";

std::string RunningExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path silently, so a full buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        return {};
    }
    const std::string executable(path, static_cast<std::size_t>(length));
    // Keeps the slash: "/opt/bin/app" gives "/opt/bin/".
    return executable.substr(0, executable.rfind('/') + 1);
}

bool IsFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace nuvro
