#pragma once
// What the reader program sets about its own process at its start, before it loads the client
// library: a bound on the memory the engine may take, and that a crash ends the process at
// once. One implementation per platform.

#include <cstdint>

namespace nuvro {

// Never fails: a setting the system refuses leaves the process as it was.
void PrepareReaderProcess();

// Before each read: the memory bound becomes what the process holds now, the header's page
// cache reservation (which the engine maps whole and barely touches) and the allowance. Linux
// only (RLIMIT_DATA counts what is mapped, touched or not); on Windows the job object bounds
// the reader. Never fails, as PrepareReaderProcess.
void AllowPageCacheReservation(std::uint64_t reservation);

} // namespace nuvro
