#pragma once
// Takes the reader off the network: a network namespace of its own, where no interface is up,
// so that nothing in the reader (the engine, a library, code a crafted file got to run) reaches
// any address. An account that may not make one by itself makes a user namespace first, which
// maps its own user and group alone, and then drops the capabilities that namespace gave it.

#include <string>

namespace nuvro {

// Moves this process, which must have one thread, into a network namespace of its own: "" when
// it did, else what stays open and why, e.g. "embedded reads keep the network: the kernel lets
// the reader make no network namespace of its own (Operation not permitted)".
std::string LeaveTheNetwork();

} // namespace nuvro
