#pragma once
// The bounds the reader program holds its own process to: the memory the engine may take, set at
// the program's start and again before each read, and that a crash ends the process at once.
// One implementation per platform.

#include <cstdint>

namespace nuvro {

// At the program's start, before it loads the client library. Never fails: a setting the
// system refuses leaves the process as it was.
void BoundReaderProcess();

// Before each read: the memory bound becomes what the process holds now, the header's page
// cache reservation (which the engine maps whole and barely touches) and the allowance. Linux
// only (RLIMIT_DATA counts what is mapped, touched or not); on Windows the job object bounds
// the reader. Never fails, as BoundReaderProcess.
void AllowPageCacheReservation(std::uint64_t reservation);

} // namespace nuvro
