// The presence test on real folder entries.
#include "files.h"
#include "launch.h"
#include "temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nuvro::FileIsPresent;
using nuvro::test::TTemporaryFolder;
using nuvro::test::WriteFile;

// Each test gets a new fixture object and so its own folder: the settings file one test writes is
// not there when another expects it to be missing.
class FileIsPresentTest : public ::testing::Test {
protected:
    TTemporaryFolder folder;
    fs::path At(const std::string& name) const { return folder.Path() / name; }
};

TEST_F(FileIsPresentTest, FilesArePresent) {
    WriteFile(At("Nuvro_1.ini"));
    WriteFile(At("with data.exe"), "payload");
    EXPECT_TRUE(FileIsPresent(At("Nuvro_1.ini")));
    EXPECT_TRUE(FileIsPresent(At("with data.exe")));
}

TEST_F(FileIsPresentTest, MissingEntriesAndFoldersAreAbsent) {
    EXPECT_FALSE(FileIsPresent(At("Nuvro_1.ini")));
    EXPECT_FALSE(FileIsPresent(At("no-such-folder/Nuvro_1.ini")));
    EXPECT_FALSE(FileIsPresent(""));
}

TEST_F(FileIsPresentTest, DirectoriesAreAbsent) {
    fs::create_directory(At("Nuvro_1.exe"));
    EXPECT_FALSE(FileIsPresent(At("Nuvro_1.exe")));
    // The folder's own path ending in a separator names a directory too, so it must not pass as a
    // file.
    EXPECT_FALSE(FileIsPresent(folder.WithSeparator()));
}

TEST_F(FileIsPresentTest, LinksCountAsWhatTheyLeadTo) {
    WriteFile(At("target.exe"));
    fs::create_directory(At("target-folder"));
    fs::create_symlink(At("target.exe"), At("to-file.exe"));
    fs::create_symlink(At("target-folder"), At("to-folder.exe"));
    // The link itself is an entry in the folder, but gone.exe is never created, so following the
    // link finds nothing.
    fs::create_symlink(At("gone.exe"), At("dangling.exe"));
    EXPECT_TRUE(FileIsPresent(At("to-file.exe")));
    EXPECT_FALSE(FileIsPresent(At("to-folder.exe")));
    EXPECT_FALSE(FileIsPresent(At("dangling.exe")));
}

// Opening a FIFO for reading would block until a writer came: answering at all shows the file
// was not opened.
TEST_F(FileIsPresentTest, NeverOpensTheFile) {
    ASSERT_EQ(mkfifo(At("Nuvro_1.ini").c_str(), 0600), 0);
    EXPECT_TRUE(FileIsPresent(At("Nuvro_1.ini")));
}

TEST_F(FileIsPresentTest, UnsearchableFolderHidesItsFiles) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser searches every folder";
    }
    fs::create_directory(At("locked"));
    WriteFile(At("locked/Nuvro.exe"));
    // Without the execute bit a folder cannot be searched, so looking up the file inside fails
    // although it exists.
    fs::permissions(At("locked"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(FileIsPresent(At("locked/Nuvro.exe")));
    // Removing the folder's entries needs the search right back. The check above is an EXPECT, so
    // this line runs even when it fails.
    fs::permissions(At("locked"), fs::perms::owner_all);
}

} // namespace
