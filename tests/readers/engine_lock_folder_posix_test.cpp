// Where a reader makes its folder when nobody named a lock folder for it: in the user's runtime
// folder, else in the machine's shared memory folder where that is in memory (the engine makes
// and removes two lock files of 1 MiB at every attach), else in the temporary folder.

#include "engine_lock_folder.h"
#include "environment_variable.h"
#include "temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

bool SharedMemoryInMemory() {
    struct statfs system {};
    return statfs("/dev/shm", &system) == 0 && system.f_type == TMPFS_MAGIC;
}

TEST(EngineLockFolder, WithoutAFolderNamedForItAReaderWorksInMemoryWhereTheMachineHasIt) {
    const TTemporaryFolder runtime;
    const std::string own = "nuvro-engine-locks-" + std::to_string(geteuid());
    const fs::path temporary = fs::temp_directory_path();
    const struct {
        const char* Runtime;
        fs::path Base;
    } cases[] = {
        {runtime.Path().c_str(), runtime.Path() / "nuvro-engine-locks"},
        {nullptr, SharedMemoryInMemory() ? fs::path("/dev/shm") / own : temporary / own},
    };
    // The engine's lock variable is set by the folder for the process: kept as it was.
    const TEnvironmentVariable keptLock("FIREBIRD_LOCK", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Runtime != nullptr ? c.Runtime : "no runtime folder");
        const TEnvironmentVariable runtimeFolder("XDG_RUNTIME_DIR", c.Runtime);
        const TEnvironmentVariable lockVariable("FIREBIRD_LOCK", nullptr);
        const TEngineSite site{};
        fs::path readerFolder;
        {
            const TEngineLockFolder folder(site);
            readerFolder = folder.ReaderFolder();
            EXPECT_EQ(readerFolder.parent_path(), c.Base);
            EXPECT_EQ(folder.LockFolder(), readerFolder);
            struct stat base {};
            ASSERT_EQ(lstat(c.Base.c_str(), &base), 0);
            EXPECT_TRUE(S_ISDIR(base.st_mode));
            EXPECT_EQ(base.st_mode & 0777, 0700u);
            EXPECT_EQ(base.st_uid, geteuid());
        }
        EXPECT_FALSE(fs::exists(readerFolder)) << "removed as the reader ends";
    }
}

} // namespace
} // namespace nuvro::test
