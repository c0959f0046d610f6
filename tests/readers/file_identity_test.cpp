// Which file a name stands for: names of one file (hard and symbolic links) share an identity,
// other files never do, and a name that leads nowhere has none. On POSIX it tells the owner of
// the file a name leads to.

#include "file_identity.h"
#include "files.h"
#include "temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#ifndef _WIN32
#include "account_process.h"

#include <unistd.h>
#endif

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

#ifndef _WIN32
// The owner is that of the file, not of the link that leads to it, whoever made the link.
TEST(FileIdentity, TheOwnerIsThatOfTheFileALinkLeadsTo) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "files of another owner need root";
    }
    TTemporaryFolder folder;
    const fs::path file = folder.Path() / "a.Nuvro";
    WriteFile(file, "a");
    fs::create_symlink(file, folder.Path() / "link.Nuvro");
    const auto before = FileIdentityOf(file.string());
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->Owner, 0u);

    const uid_t other = AccountUserId(OrdinaryTestAccount);
    ASSERT_EQ(chown(file.c_str(), other, 0), 0);
    EXPECT_EQ(FileIdentityOf(file.string())->Owner, other);
    const auto throughLink = FileIdentityOf((folder.Path() / "link.Nuvro").string());
    ASSERT_TRUE(throughLink.has_value());
    EXPECT_EQ(throughLink->Owner, other);
    // Still the same file, though its owner changed between the two looks.
    EXPECT_EQ(throughLink, before);
}
#endif

} // namespace
} // namespace nuvro::test
