#pragma once
// What a reader may still do once it reads company files: it feeds files that anyone with
// access to the data folder may have made to a large C engine, so code that a crafted file gets
// to run must find nothing worth taking. One implementation per platform.

#include "reader_allowance.h"

#include <string>

namespace nuvro {

// Confines this process for good, before the engine opens its first file (and before the client
// library is loaded: the rules hold for the threads started after them): no new privileges, no
// program started, files only where a read needs them (the system's and the engine's own, and
// those of allowance) and a network connection only to the port of allowance. To be called once,
// while the process has one thread. Never fails: what the system cannot restrict stays as it
// was, and the text returned says what that is (empty when nothing).
std::string ConfineReader(const TReaderAllowance& allowance);

} // namespace nuvro
