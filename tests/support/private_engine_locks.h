#pragma once
// The embedded Firebird engine keeps its locks in shared memory files of one folder, shared by
// every engine on the machine that uses the same folder. A reader ended in the middle of a read
// (the time limit, a crash in the engine) may die holding one of their mutexes, and then every
// later engine of that folder waits forever. A test that starts readers gives them, and its own
// engine, a folder of their own for its whole run.

#include "environment_variable.h"
#include "temporary_folder.h"

namespace nuvro::test {

// FIREBIRD_LOCK pointing at a fresh folder while the object lives; to be made before the test's
// first engine use. The variable is put back as it was before the folder goes.
class TPrivateEngineLocks {
private:
    TTemporaryFolder folder_;
    TEnvironmentVariable variable_{"FIREBIRD_LOCK", folder_.Path().c_str()};
};

} // namespace nuvro::test
