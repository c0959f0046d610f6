// Which existing files are a database's own, judged on real files made by the engine's tools:
// its secondary file, shadow and difference file are; another company, another database's
// shadow or difference file, and a file of another kind are not, under whatever name the
// database gives them.

#include "company_database.h"
#include "database_ownership.h"
#include "difference_file_check.h"
#include "files.h"
#include "private_engine_locks.h"
#include "temporary_folder.h"

#include <exception>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

bool SameFile(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether candidate, under the name the database gives it, is one of database's own files.
bool Owns(const fs::path& database, const fs::path& name, const fs::path& candidate) {
    return IsOwnDatabaseFile(ReadFile(database), name.string(), ReadFile(candidate),
                             [&](const std::string& root) { return SameFile(root, database); });
}

class DatabaseOwnership : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        locks_ = std::make_unique<TPrivateEngineLocks>();
        folder_ = std::make_unique<TTemporaryFolder>();
        for (const char* kind : {"secondary", "shadow", "difference"}) {
            for (const char* database : {"x", "y"}) {
                const fs::path file = Path(std::string(database) + "-" + kind + ".Nuvro");
                ASSERT_TRUE(
                    MakeNamedFilesDatabase(kind, file, Path(std::string(database) + "." + kind)));
            }
        }
        MakeCompanyDatabase(Path("neighbour.Nuvro"), {"--name", "Padaria Vizinha"});
        WriteFile(Path("notes.txt"), "Not a database.\n");
    }
    static void TearDownTestSuite() {
        folder_.reset();
        locks_.reset();
    }

    static fs::path Path(const std::string& name) { return folder_->Path() / name; }

    static std::unique_ptr<TPrivateEngineLocks> locks_;
    static std::unique_ptr<TTemporaryFolder> folder_;
};

std::unique_ptr<TPrivateEngineLocks> DatabaseOwnership::locks_;
std::unique_ptr<TTemporaryFolder> DatabaseOwnership::folder_;

TEST_F(DatabaseOwnership, ADatabasesOwnSecondaryShadowAndDifferenceFileAreItsOwn) {
    for (const char* kind : {"secondary", "shadow", "difference"}) {
        const fs::path own = Path(std::string("x.") + kind);
        EXPECT_TRUE(Owns(Path(std::string("x-") + kind + ".Nuvro"), own, own)) << kind;
    }
}

TEST_F(DatabaseOwnership, AnotherCompanyOrAnotherDatabasesFileIsNotItsOwnUnderAnyName) {
    const struct {
        const char* Database;
        const char* Named;
        const char* File;
    } cases[] = {
        // Another company, as whatever the database names.
        {"x-shadow.Nuvro", "x.shadow", "neighbour.Nuvro"},
        {"x-secondary.Nuvro", "x.secondary", "neighbour.Nuvro"},
        {"x-difference.Nuvro", "x.difference", "neighbour.Nuvro"},
        // Another database's shadow: its root file is not this database.
        {"x-shadow.Nuvro", "x.shadow", "y.shadow"},
        {"x-secondary.Nuvro", "x.secondary", "y.shadow"},
        // Another locked database's difference file: its backup GUID is not this database's.
        {"x-difference.Nuvro", "x.difference", "y.difference"},
        // A file that is no database's, under every role.
        {"x-shadow.Nuvro", "x.shadow", "notes.txt"},
        {"x-difference.Nuvro", "x.difference", "notes.txt"},
        // The database itself where its difference file is named, and a difference file where
        // a database that is not locked names one.
        {"x-difference.Nuvro", "x.difference", "x-difference.Nuvro"},
        {"x-shadow.Nuvro", "x.shadow.delta", "x.difference"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Owns(Path(c.Database), Path(c.Named), Path(c.File)))
            << c.Database << " naming " << c.Named << ": " << c.File;
    }
}

// Where the program has no guard on the engine's opens, the difference file a locked or merging
// header names is judged before the engine sees the database.
TEST_F(DatabaseOwnership, TheDifferenceFileALockedHeaderNamesIsJudgedBeforeTheEngineSeesIt) {
    const fs::path stalled = Path("stalled.Nuvro");
    const fs::path missing = Path("stalled-missing.Nuvro");
    ASSERT_TRUE(MakeNamedFilesDatabase("stalled-difference", stalled, Path("neighbour.Nuvro")));
    ASSERT_TRUE(MakeNamedFilesDatabase("stalled-difference", missing, Path("gone.delta")));
    const auto refusal = [](const fs::path& database, const fs::path& other, const char* why) {
        return "The database file " + database.string() + " names another file for writing, " +
               other.string() + ", " + why;
    };
    const struct {
        fs::path Database;
        std::string Message;
    } cases[] = {
        {Path("x-difference.Nuvro"), ""},
        {Path("x-shadow.Nuvro"), ""},
        {stalled, refusal(stalled, Path("neighbour.Nuvro"), "that is not one of its own")},
        {missing, refusal(missing, Path("gone.delta"), "that does not exist")},
    };
    for (const auto& c : cases) {
        std::string message;
        try {
            const std::optional<TDatabaseFile> database = TDatabaseFile::Open(c.Database.string());
            ASSERT_TRUE(database) << c.Database;
            CheckDifferenceFile(c.Database.string(), *database);
        } catch (const std::exception& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.Message) << c.Database;
    }
}

} // namespace
} // namespace nuvro::test
