#pragma once
// The launcher's request that a reader end (SIGTERM on POSIX): the reader never ends inside the
// engine when asked. Idle between reads it ends at once, as at the end of its input; inside a
// read it ends right after that read, with the engine out of its lock table and the database
// detached. Where engines share a lock table (ServerMode Classic), a process that dies holding
// the table's mutex leaves every other engine of the site waiting on it for good: the engine's
// mutexes are not robust. One implementation per platform; on Windows the launcher ends readers
// through their job object and nothing asks.

#include <chrono>

namespace nuvro {

// How long after the request a reader may still run before it ends itself wherever it is: as
// long as the launcher's watchdog gives a read. The launcher kills a read that reaches its
// watchdog (its start plus that limit, which is before this), so the bound only acts for a
// reader whose launcher is gone; and no sound read is still going then (a read takes
// milliseconds, the wait for a held file seconds): the engine it ends is one that would not come
// back, and one stuck for good inside the lock table stops the site's other engines already.
inline constexpr std::chrono::seconds EndRequestBound(60);

// The exit code of a reader that ended at EndRequestBound.
inline constexpr int EndedAtTheBoundExitCode = 4;

// At the program's start, before any thread: the request is held back from every thread, the
// engine's included (the client library and the engine install signal handlers of their own,
// and a handler runs in whichever thread the signal lands on), until WatchForEndRequest takes it;
// an answer that cannot be written fails as an error, without a signal. Never fails.
void HoldEndRequests();

// Starts taking the request; after the reader's confinement, so that what takes it is confined
// too. A request that came before is taken then. Once taken, the reader's input is shut, so
// that a wait for the next request ends as at the end of the input. Never fails: without it a
// request leaves the reader as the end of its input does.
void WatchForEndRequest();

// True once the request has come: no further read is begun.
bool EndRequested();

} // namespace nuvro
