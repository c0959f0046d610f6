/*
 * Points FIREBIRD_LOCK at a folder of the object's own and puts the earlier state back at the end,
 * telling a variable that was unset from one that was empty.
 */
#include "private_engine_locks.h"

#include <cstdlib>

namespace nuvro::test {

namespace {

constexpr const char* LockFolderVariable = "FIREBIRD_LOCK";

} // namespace

TPrivateEngineLocks::TPrivateEngineLocks() {
    if (const char* previous = std::getenv(LockFolderVariable)) {
        previous_ = previous;
    }
    setenv(LockFolderVariable, folder_.Path().c_str(), 1);
}

TPrivateEngineLocks::~TPrivateEngineLocks() {
    if (previous_) {
        setenv(LockFolderVariable, previous_->c_str(), 1);
    } else {
        unsetenv(LockFolderVariable);
    }
}

} // namespace nuvro::test
