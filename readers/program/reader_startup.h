#pragma once
// What the reader program sets about its own process at its start, before it loads the client
// library: a bound on the memory the engine may take, and that a crash ends the process at
// once. One implementation per platform.

namespace nuvro {

// Never fails: a setting the system refuses leaves the process as it was.
void PrepareReaderProcess();

} // namespace nuvro
