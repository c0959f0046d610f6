// Which file a name stands for: names of one file (hard and symbolic links) share an identity,
// other files never do, and a name that leads nowhere has none.

#include "file_identity.h"
#include "files.h"
#include "temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

TEST(FileIdentity, NamesOfOneFileShareItAndOtherFilesDoNot) {
    TTemporaryFolder folder;
    const fs::path file = folder.Path() / "a.Nuvro";
    WriteFile(file, "a");
    WriteFile(folder.Path() / "copy.Nuvro", "a");
    fs::create_hard_link(file, folder.Path() / "hard.Nuvro");

    const auto identity = FileIdentityOf(file.string());
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(FileIdentityOf((folder.Path() / "hard.Nuvro").string()), identity);
    EXPECT_NE(FileIdentityOf((folder.Path() / "copy.Nuvro").string()), identity);
    EXPECT_EQ(FileIdentityOf((folder.Path() / "missing.Nuvro").string()), std::nullopt);
}

} // namespace
} // namespace nuvro::test
