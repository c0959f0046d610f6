#pragma once
// What a reader may still do once it reads company files: it feeds files that anyone with
// access to the data folder may have made to a large C engine, so code that a crafted file gets
// to run must find nothing worth taking. One implementation per platform.

#include <string>

namespace nuvro {

// Confines this process for good, before the engine opens its first file (and before the client
// library is loaded: the rules hold for the threads started after them): no new privileges, no
// program started, files only where a read needs them (the engine's own, the folder of
// firstPath, the engine's lock folder in FIREBIRD_LOCK) and a network connection only to the
// loopback port of the local Firebird server. To be called once, while the process has one
// thread. Never fails: what the system cannot restrict stays as it was, and the text returned
// says what that is (empty when nothing).
std::string ConfineReader(const std::string& firstPath);

} // namespace nuvro
