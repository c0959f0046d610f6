#include "engine_lock_folder.h"

namespace nuvro {

// The Windows engine's mutexes are kernel objects, which the system marks abandoned when their
// owner dies, so a killed reader leaves nothing another engine would wait on: the engine keeps
// its usual lock and temporary folders there.
TEngineLockFolder::TEngineLockFolder(const TEngineSite&) {}

TEngineLockFolder::~TEngineLockFolder() = default;

} // namespace nuvro
