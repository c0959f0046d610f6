#pragma once
// The report of a library preloaded into a reader for a test: the file NUVRO_PROBE_REPORT names,
// opened for appending as the library loads, before the reader confines itself (which keeps it
// from opening the file later), and the lines written to it.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nuvro::test {

inline int OpenProbeReport() {
    const char* path = std::getenv("NUVRO_PROBE_REPORT");
    return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
}

// -1 where the test named no report: the library then does nothing.
inline const int ProbeReport = OpenProbeReport();

inline void WriteProbeLine(const std::string& line) {
    [[maybe_unused]] const ssize_t written = write(ProbeReport, line.data(), line.size());
}

// "what: allowed" when error is 0, else "what: " and the error's name.
inline void ReportOutcome(const char* what, int error) {
    WriteProbeLine(std::string(what) + ": " + (error == 0 ? "allowed" : strerrorname_np(error)) +
                   "\n");
}

// Writes "judged" and holds the reader, up to 20 s, until the file NUVRO_PROBE_GO exists: a test
// changes the data folder meanwhile.
inline void PauseUntilGo() {
    WriteProbeLine("judged\n");
    const char* go = std::getenv("NUVRO_PROBE_GO");
    struct stat status {};
    for (int waited = 0; go != nullptr && stat(go, &status) != 0 && waited < 2000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace nuvro::test
