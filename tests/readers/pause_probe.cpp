// Preloaded into a reader (LD_PRELOAD), this library holds the reader at its first dlopen (its
// client library, loaded once the first file has been checked and its guard set, before the
// engine opens it): it writes "judged" to the file NUVRO_PROBE_REPORT names and waits, up to
// 20 s, until the file NUVRO_PROBE_GO exists. A test changes the data folder meanwhile.

#include "probe_report.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void Pause() {
    nuvro::test::WriteProbeLine("judged\n");
    const char* go = std::getenv("NUVRO_PROBE_GO");
    struct stat status {};
    for (int waited = 0; go != nullptr && stat(go, &status) != 0 && waited < 2000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static bool paused = false;
    if (!paused && nuvro::test::ProbeReport >= 0) {
        paused = true;
        Pause();
    }
    using TDlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode);
}
