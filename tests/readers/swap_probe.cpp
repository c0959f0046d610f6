// Preloaded into a reader (LD_PRELOAD), this library stands for code that a crafted file got the
// engine to run. At the reader's first dlopen it writes "judged" to the file NUVRO_PROBE_REPORT
// names and waits, up to 20 s, until the file NUVRO_PROBE_GO exists, while a test (standing for
// the account that may change the data folder) changes a name there. Then, when
// NUVRO_PROBE_DATABASE is set, it asks the reader's opener of outside files for
// NUVRO_PROBE_TARGET, for writing, as an own file of that database, reports "target: allowed"
// or the error's name, and, when a file came, writes NUVRO_PROBE_MARK at its end. When
// NUVRO_PROBE_CHMOD names a file, it first makes that file writable to everyone.

#include "opener_request.h"
#include "probe_report.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using nuvro::test::ReportOutcome;

void Act() {
    nuvro::test::PauseUntilGo();
    // A file's mode, which Landlock does not rule: "chmod: allowed" or the error's name.
    if (const char* mode = std::getenv("NUVRO_PROBE_CHMOD")) {
        ReportOutcome("chmod", fchmodat(AT_FDCWD, mode, 0666, 0) == 0 ? 0 : errno);
    }
    const char* database = std::getenv("NUVRO_PROBE_DATABASE");
    const char* target = std::getenv("NUVRO_PROBE_TARGET");
    const char* mark = std::getenv("NUVRO_PROBE_MARK");
    if (database == nullptr || target == nullptr || mark == nullptr) {
        return;
    }
    int fd = -1;
    const int error = nuvro::test::AskOpener(
        nuvro::test::OpenerSocket(), nuvro::test::OpenerOwnFile, O_RDWR, database, target, &fd);
    ReportOutcome("target", error);
    if (fd >= 0) {
        const off_t end = lseek(fd, 0, SEEK_END);
        [[maybe_unused]] const ssize_t written = pwrite(fd, mark, std::strlen(mark), end);
        close(fd);
    }
}

} // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static bool acted = false;
    if (!acted && nuvro::test::ProbeReport >= 0) {
        acted = true;
        Act();
    }
    using TDlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode);
}
