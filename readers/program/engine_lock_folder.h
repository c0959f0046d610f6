#pragma once
// A lock folder of the reader's own for the embedded Firebird engine (FIREBIRD_LOCK), so that
// a reader ended inside the engine leaves no locked mutex in a folder another engine uses.
// One implementation per platform.

#include <string>

namespace nuvro {

class TEngineLockFolder {
public:
    // Removes the folders of readers that have ended without removing theirs, makes this
    // reader's folder (mode 0700) and points FIREBIRD_LOCK at it; to be made before the client
    // library is loaded. Throws std::runtime_error naming the folder when that fails.
    TEngineLockFolder();
    // Removes the folder with what the engine left in it.
    ~TEngineLockFolder();
    TEngineLockFolder(const TEngineLockFolder&) = delete;
    TEngineLockFolder& operator=(const TEngineLockFolder&) = delete;

private:
    std::string folder_;
};

} // namespace nuvro
