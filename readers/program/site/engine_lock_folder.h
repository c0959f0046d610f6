#pragma once
// The folders a reader's embedded Firebird engine works in: a lock folder of the reader's own
// (FIREBIRD_LOCK), so that a reader ended inside the engine leaves no locked mutex in a folder
// another engine uses, except where the site's engines share database files (ServerMode Classic
// or SuperClassic), whose one lock table the readers must share with them; and a temporary
// folder of the reader's own for the sorts that spill (FIREBIRD_TMP). One implementation per
// platform.

#include "engine_site.h"

#include <filesystem>

namespace nuvro {

class TEngineLockFolder {
public:
    // Removes the folders of readers that have ended without removing theirs, then makes this
    // reader's folder (mode 0700) with its temporary folder in it, for FIREBIRD_TMP; and unless
    // the site selects a mode that shares files, points FIREBIRD_LOCK at the reader's folder. To
    // be made before the client library is loaded. Throws std::runtime_error naming the folder
    // when that fails.
    explicit TEngineLockFolder(const TEngineSite& site);
    // Shuts the engine down, if the client library is still loaded, then removes the reader's
    // folder with what the engine left in it: an engine with a database still open needs its
    // lock folder until it has closed it.
    ~TEngineLockFolder();
    TEngineLockFolder(const TEngineLockFolder&) = delete;
    TEngineLockFolder& operator=(const TEngineLockFolder&) = delete;

    // The lock folder the engine uses: the reader's folder, or the site's.
    const std::filesystem::path& LockFolder() const { return lockFolder_; }
    // The reader's own folder, removed when it ends; empty where there is none.
    const std::filesystem::path& ReaderFolder() const { return readerFolder_; }

private:
    std::filesystem::path readerFolder_;
    std::filesystem::path lockFolder_;
};

} // namespace nuvro
