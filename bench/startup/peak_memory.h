#pragma once
// The peak resident size of this program image, as the kernel counts it since the exec, for
// the start-up benchmark to read from the error output. (The rusage of a child would also count
// what its parent's copy held before the exec.)

#include <cstdio>
#include <cstring>

inline void ReportPeakMemory() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) {
                std::fputs(line, stderr);
            }
        }
        std::fclose(status);
    }
}
