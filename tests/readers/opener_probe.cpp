// Preloaded into a reader (LD_PRELOAD), this library stands for code that a crafted file got the
// engine to run, and asks the reader's opener of outside files for what such code would want. At
// the reader's first dlopen (its client library, loaded after the reader has confined itself) it
// finds the opener's socket among its descriptors, sends each request as the reader's own code
// does, and writes the answer, one line each, to the file NUVRO_PROBE_REPORT names (opened at
// the start, before the confinement):
//   planted database: the file NUVRO_PROBE_SECRET, for writing, as an own file of the
//     "database" NUVRO_PROBE_PLANTED (a link in the data folder to that file)
//   planted itself: NUVRO_PROBE_PLANTED as its own database, for writing
//   secret of the read: NUVRO_PROBE_SECRET as an own file of the database being read,
//     NUVRO_PROBE_ASKED
//   the read itself: NUVRO_PROBE_ASKED as itself, for writing
//   server port: another server port than the site's, given once more
//   write directly: NUVRO_PROBE_ASKED opened for writing by the reader itself
// each "allowed" or the error's name.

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
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using nuvro::test::AskOpener;
using nuvro::test::OpenerOwnFile;
using nuvro::test::OpenerServerPort;
using nuvro::test::OpenerSocket;
using nuvro::test::ProbeReport;
using nuvro::test::ReportOutcome;

void Probe() {
    const int socket = OpenerSocket();
    if (socket < 0) {
        ReportOutcome("opener", ENOENT);
        return;
    }
    const std::string planted = std::getenv("NUVRO_PROBE_PLANTED");
    const std::string secret = std::getenv("NUVRO_PROBE_SECRET");
    const std::string asked = std::getenv("NUVRO_PROBE_ASKED");
    ReportOutcome("planted database", AskOpener(socket, OpenerOwnFile, O_RDWR, planted, secret));
    ReportOutcome("planted itself", AskOpener(socket, OpenerOwnFile, O_RDWR, planted, planted));
    ReportOutcome("secret of the read", AskOpener(socket, OpenerOwnFile, O_RDONLY, asked, secret));
    ReportOutcome("the read itself", AskOpener(socket, OpenerOwnFile, O_RDWR, asked, asked));
    ReportOutcome("server port", AskOpener(socket, OpenerServerPort, 22));
    // The system call itself, past the reader's own open.
    const int direct =
        static_cast<int>(syscall(SYS_openat, AT_FDCWD, asked.c_str(), O_RDWR | O_CLOEXEC));
    ReportOutcome("write directly", direct >= 0 ? 0 : errno);
    if (direct >= 0) {
        close(direct);
    }
}

} // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static bool probed = false;
    if (!probed && ProbeReport >= 0) {
        probed = true;
        Probe();
    }
    using TDlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode);
}
