#pragma once
// The embedded Firebird engine keeps its locks in shared memory files of one folder, shared by
// every engine on the machine that uses the same folder. A reader ended in the middle of a read
// (the time limit, a crash in the engine) may die holding one of their mutexes, and then every
// later engine of that folder waits forever. A test that starts readers gives them, and its own
// engine, a folder of their own for its whole run.

#include "temporary_folder.h"

#include <optional>
#include <string>

namespace nuvro::test {

class TPrivateEngineLocks {
public:
    // Points FIREBIRD_LOCK at a fresh folder; to be made before the test's first engine use.
    TPrivateEngineLocks();
    // Puts the variable back as it was and removes the folder.
    ~TPrivateEngineLocks();
    TPrivateEngineLocks(const TPrivateEngineLocks&) = delete;
    TPrivateEngineLocks& operator=(const TPrivateEngineLocks&) = delete;

private:
    TTemporaryFolder folder_;
    std::optional<std::string> previous_;
};

} // namespace nuvro::test
