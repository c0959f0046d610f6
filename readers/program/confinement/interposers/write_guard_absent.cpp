// The program without a write guard: on Windows, and in the sanitizer builds, whose run-time
// intercepts the same calls of the C library. Only the difference file a header names is judged,
// before the engine sees the file.

#include "difference_file_check.h"
#include "write_guard.h"

namespace nuvro {

bool WriteGuardBuiltIn() {
    return false;
}

void StartWriteGuard(std::FILE*) {}

std::string StartOutsideOpener() {
    return {};
}

bool OpenerRuns() {
    return false;
}

std::string ReachOnlyTheServer(std::optional<std::uint16_t>) {
    return {};
}

void GuardWritesWithin(const TReaderAllowance&) {}

// Without a guard on the engine's opens, what the header names for writing is judged before the
// engine sees the file.
void GuardWritesFor(const std::string& path, const TDatabaseFile* file) {
    if (file != nullptr) {
        CheckDifferenceFile(path, *file);
    }
}

} // namespace nuvro
