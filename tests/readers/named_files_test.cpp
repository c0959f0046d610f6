// The files a company database names for the engine to write, read through the real reader:
// its own secondary file, shadow and difference file are opened as a plain client opens them and
// stay as they were; another company, a file that is gone or one the reader may not look at
// fails the file with a message naming both, and the engine never acts on it: the neighbour's
// bytes stay, no shadow is dropped, no header rewritten (a second scan meets the same names).

#include "account_process.h"
#include "company_database.h"
#include "company_scan.h"
#include "files.h"
#include "folder_search.h"
#include "private_engine_locks.h"
#include "scan_to_the_end.h"
#include "shell_command.h"
#include "shell_quoted.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

const TCredentials Account = TestAccount;

// What a plain client (isql-fb, the embedded engine with no confinement) lists of RDB$FILES.
std::string FilesTable(const fs::path& database) {
    const TCommandResult result = RunShellCommand(
        "echo 'SELECT RDB$FILE_NAME, RDB$FILE_SEQUENCE, RDB$FILE_START, RDB$FILE_FLAGS, "
        "RDB$SHADOW_NUMBER FROM RDB$FILES ORDER BY 1;' | isql-fb -q -user SYSDBA " +
        ShellQuoted(database.string()));
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    return result.Output;
}

// The file with every occurrence of from (a name the engine keeps in its pages) replaced by to,
// which is as long.
void ReplaceName(const fs::path& file, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = ReadFile(file);
    std::size_t replaced = 0;
    for (std::size_t at = bytes.find(from); at != std::string::npos;
         at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        ++replaced;
    }
    ASSERT_GT(replaced, 0u) << from << " is not in " << file;
    WriteFile(file, bytes);
}

// Whether gfix finds the database and its files whole.
std::string Validation(const fs::path& database) {
    const TCommandResult result =
        RunShellCommand("gfix -v -full -user SYSDBA " + ShellQuoted(database.string()) + " 2>&1");
    return result.Output + (result.ExitCode == 0 ? "" : "(gfix failed)");
}

// The header's nbackup state, bits 0x0C00 of its flags.
std::uint16_t BackupState(const fs::path& database) {
    const std::string header = ReadFile(database).substr(0, 64);
    return static_cast<std::uint16_t>(
        (static_cast<unsigned char>(header[42]) | static_cast<unsigned char>(header[43]) << 8) &
        0x0C00);
}

class NamedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NUVRO_READER_HAS_WRITE_GUARD) {
            GTEST_SKIP() << "this build's reader has no write guard (the sanitizers intercept "
                            "the same calls of the C library)";
        }
    }
    static void SetUpTestSuite() {
        samples_ = std::make_unique<TTemporaryFolder>();
        MakeCompanyDatabase(samples_->Path() / "neighbour.Nuvro",
                            {"--name", "Padaria Vizinha", "--id", "12345678000195"});
    }
    static void TearDownTestSuite() { samples_.reset(); }

    // A neighbouring company in the data folder, listed before the file named "x.Nuvro".
    fs::path AddNeighbour(const std::string& name = "a.Nuvro") {
        const fs::path neighbour = data_.Path() / name;
        fs::copy_file(samples_->Path() / "neighbour.Nuvro", neighbour,
                      fs::copy_options::overwrite_existing);
        return neighbour;
    }

    TScanOutcome Scan() {
        return ScanToTheEnd(TScanSettings{NUVRO_COMPANY_READER, 1, [] { return Account; }},
                            CompanyFilePaths(data_.WithSeparator()));
    }

    // How many company files the data folder lists before the one named name.
    std::size_t NamesBefore(const std::string& name) const {
        std::size_t before = 0;
        for (const std::string& listed : ListedNames(data_.Path())) {
            if (listed == name) {
                break;
            }
            before += listed.ends_with(".Nuvro") ? 1 : 0;
        }
        return before;
    }

    std::string Refusal(const fs::path& other,
                        const std::string& why = "that is not one of its own") const {
        return "The database file " + (data_.Path() / "x.Nuvro").string() +
               " names another file for writing, " + other.string() + ", " + why;
    }

    static std::unique_ptr<TTemporaryFolder> samples_;
    TPrivateEngineLocks engineLocks_;
    TTemporaryFolder data_;
    TTemporaryFolder elsewhere_;
};

std::unique_ptr<TTemporaryFolder> NamedFiles::samples_;

// Where an administrator keeps them: beside the database, or in a folder the reader may not
// open by itself (another disk, a backup folder).
TEST_F(NamedFiles, ADatabasesOwnFilesAreOpenedAsAPlainClientOpensThemWhereverTheyAre) {
    const auto cases = {
        std::pair{"secondary", "data folder"},  std::pair{"shadow", "data folder"},
        std::pair{"difference", "data folder"}, std::pair{"secondary", "elsewhere"},
        std::pair{"shadow", "elsewhere"},       std::pair{"manual-shadow", "elsewhere"},
        std::pair{"difference", "elsewhere"},
    };
    for (const auto& [kind, where] : cases) {
        SCOPED_TRACE(std::string(kind) + " in the " + where);
        for (const fs::path& folder : {data_.Path(), elsewhere_.Path()}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        AddNeighbour();
        const fs::path file = data_.Path() / "x.Nuvro";
        const fs::path own =
            (where == std::string("elsewhere") ? elsewhere_.Path() : data_.Path()) /
            (std::string("x.") + kind);
        ASSERT_TRUE(MakeNamedFilesDatabase(kind, file, own));
        const std::string files = FilesTable(file);
        const std::uint16_t state = BackupState(file);

        const TScanOutcome outcome = Scan();
        EXPECT_EQ(outcome.Failure, std::nullopt);
        std::vector<std::string> names;
        for (const TEmpresa& company : outcome.Companies) {
            names.push_back(company.Nome);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Empresa Nomeadora", "Padaria Vizinha"}));

        EXPECT_TRUE(fs::exists(own));
        EXPECT_EQ(BackupState(file), state) << "the database stays as nbackup left it";
        EXPECT_EQ(FilesTable(file), files);
    }
}

// A neighbour named as a conditional shadow, or by a header patched into nbackup's locked state
// as the difference file, is opened for writing by the engine without a look at it (it copies
// its pages over a shadow, and writes the header of a difference file).
TEST_F(NamedFiles, AnotherCompanyNamedForWritingFailsTheFileAndStaysAsItWas) {
    const auto cases = {
        std::pair{"conditional-shadow", "data folder"},
        std::pair{"stalled-difference", "data folder"},
        std::pair{"conditional-shadow", "elsewhere"},
        std::pair{"stalled-difference", "elsewhere"},
    };
    for (const auto& [kind, where] : cases) {
        SCOPED_TRACE(std::string(kind) + " naming a company in the " + where);
        fs::path neighbour = AddNeighbour();
        if (where == std::string("elsewhere")) {
            // A company of another folder, which the reader may not open by itself.
            fs::remove(neighbour);
            neighbour = elsewhere_.Path() / "a.Nuvro";
            fs::copy_file(samples_->Path() / "neighbour.Nuvro", neighbour,
                          fs::copy_options::overwrite_existing);
        }
        const std::string before = ReadFile(neighbour);
        const fs::path file = data_.Path() / "x.Nuvro";
        ASSERT_TRUE(MakeNamedFilesDatabase(kind, file, neighbour));
        ASSERT_EQ(ReadFile(neighbour), before) << "the fixture left the neighbour as it was";

        for (int scan = 0; scan < 2; ++scan) {
            const TScanOutcome outcome = Scan();
            EXPECT_EQ(outcome.Failure, Refusal(neighbour));
            // The neighbour is listed when the folder lists it first.
            EXPECT_EQ(outcome.Companies.size(), NamesBefore("x.Nuvro"));
            EXPECT_EQ(ReadFile(neighbour), before);
        }
        fs::remove(file);
    }
}

// Another account, which may add files to a shared data folder but may not write this account's,
// drops a company file that names one of this account's own database files as its own: the
// secondary file of a multi-file database (Firebird ties one to its database by the name alone),
// or the difference file of one that nbackup has locked, with the header's backup GUID and
// creation stamp copied from that database (its header may be readable to the group). A reader
// of this account would write those files for it; the crafted file fails instead, and this
// account's database, kept in the data folder or anywhere else, stays byte for byte.
TEST_F(NamedFiles, AnotherAccountsFileNamingThisAccountsDatabaseFilesFailsAndLeavesThemAsTheyWere) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a company file of another account needs root to make";
    }
    const uid_t attacker = AccountUserId(OrdinaryTestAccount);
    const auto cases = {
        std::pair{"secondary", "data folder"},
        std::pair{"secondary", "elsewhere"},
        std::pair{"difference", "data folder"},
        std::pair{"difference", "elsewhere"},
    };
    for (const auto& [kind, where] : cases) {
        SCOPED_TRACE(std::string("another account's file naming this account's ") + kind +
                     " file in the " + where);
        for (const fs::path& folder : {data_.Path(), elsewhere_.Path()}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        const fs::path folder =
            where == std::string("elsewhere") ? elsewhere_.Path() : data_.Path();
        // This account's database, never listed, and its own file.
        const fs::path victim = elsewhere_.Path() / "v.Nuvro";
        const fs::path victimOwn = folder / (std::string("v.") + kind);
        ASSERT_TRUE(MakeNamedFilesDatabase(kind, victim, victimOwn));

        const fs::path file = data_.Path() / "x.Nuvro";
        if (kind == std::string("secondary")) {
            // A multi-file database of its own whose header then names the victim's secondary
            // file, a name of the same length.
            const fs::path craftedOwn = folder / "y.secondary";
            ASSERT_TRUE(MakeNamedFilesDatabase(kind, file, craftedOwn));
            ReplaceName(file, craftedOwn.string(), victimOwn.string());
            fs::remove(craftedOwn);
        } else {
            // A company whose header page is the locked victim's.
            MakeCompanyDatabase(file, {"--name", "Empresa Nomeadora"});
            std::string bytes = ReadFile(file);
            const std::string victimHeader = ReadFile(victim);
            const std::size_t pageSize = static_cast<unsigned char>(victimHeader[16]) |
                                         static_cast<unsigned char>(victimHeader[17]) << 8;
            ASSERT_EQ(bytes.substr(16, 2), victimHeader.substr(16, 2)) << "one page size";
            bytes.replace(0, pageSize, victimHeader.substr(0, pageSize));
            WriteFile(file, bytes);
        }
        ASSERT_EQ(chown(file.c_str(), attacker, static_cast<gid_t>(-1)), 0);
        const std::string victimBefore = ReadFile(victim);
        const std::string victimOwnBefore = ReadFile(victimOwn);

        for (int scan = 0; scan < 2; ++scan) {
            const TScanOutcome outcome = Scan();
            EXPECT_EQ(outcome.Failure, Refusal(victimOwn));
            EXPECT_TRUE(outcome.Companies.empty());
        }
        EXPECT_EQ(ReadFile(victim), victimBefore);
        EXPECT_EQ(ReadFile(victimOwn), victimOwnBefore);
        const std::string validation = Validation(victim);
        EXPECT_EQ(validation, "") << "gfix -v -full of the victim's database";
    }
}

// The engine drops an AUTO shadow it cannot open from RDB$FILES, for good; it must not get to.
TEST_F(NamedFiles, AShadowTheReaderCannotOpenFailsTheFileAndStaysNamed) {
    const struct {
        const char* Kind;
        fs::path Shadow;
        std::string Why;
    } cases[] = {
        {"missing-shadow", data_.Path() / "gone.shadow", "that does not exist"},
        {"missing-shadow", elsewhere_.Path() / "gone.shadow", "that does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        const fs::path file = data_.Path() / "x.Nuvro";
        ASSERT_TRUE(MakeNamedFilesDatabase(c.Kind, file, c.Shadow));
        const std::string shadowBefore = fs::exists(c.Shadow) ? ReadFile(c.Shadow) : "";
        for (int scan = 0; scan < 2; ++scan) {
            const TScanOutcome outcome = Scan();
            EXPECT_EQ(outcome.Failure, Refusal(c.Shadow, c.Why));
            EXPECT_TRUE(outcome.Companies.empty());
        }
        EXPECT_EQ(fs::exists(c.Shadow) ? ReadFile(c.Shadow) : "", shadowBefore);
        if (fs::exists(c.Shadow)) {
            // A plain client, which may open the other folder, still finds the shadow there.
            EXPECT_NE(FilesTable(file).find(c.Shadow.string()), std::string::npos);
        }
        fs::remove(file);
    }
}

} // namespace
} // namespace nuvro::test
