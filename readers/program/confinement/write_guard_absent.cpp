// The program without a write guard: on Windows, and in the sanitizer builds, whose run-time
// intercepts the same calls of the C library.

#include "write_guard.h"

namespace nuvro {

bool WriteGuardBuiltIn() {
    return false;
}

void StartWriteGuard(std::FILE*) {}

void GuardWritesFor(const std::string&) {}

} // namespace nuvro
