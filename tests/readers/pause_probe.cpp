// Preloaded into a reader (LD_PRELOAD), this library holds the reader at its first dlopen (its
// client library, loaded once the first file has been checked and its guard set, before the
// engine opens it): it writes "judged" to the file NUVRO_PROBE_REPORT names and waits, up to
// 20 s, until the file NUVRO_PROBE_GO exists. A test changes the data folder meanwhile.

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

int report = -1;

struct TOpenReport {
    TOpenReport() {
        if (const char* path = std::getenv("NUVRO_PROBE_REPORT")) {
            report = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        }
    }
} openReport;

void Pause() {
    const std::string judged = "judged\n";
    [[maybe_unused]] const ssize_t written = write(report, judged.data(), judged.size());
    const char* go = std::getenv("NUVRO_PROBE_GO");
    struct stat status {};
    for (int waited = 0; go != nullptr && stat(go, &status) != 0 && waited < 2000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static bool paused = false;
    if (!paused && report >= 0) {
        paused = true;
        Pause();
    }
    using TDlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode);
}
