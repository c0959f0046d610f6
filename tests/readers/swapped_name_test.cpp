// Another account that may change the shared data folder changes a company's name after the
// launcher has sent it to a reader (here while a library preloaded into the reader, standing for
// code a crafted file got to run, holds the reader): neither the opener of outside files nor the
// choice of reader may then let that code reach a company of this account that it was not meant
// to reach.

#include "account_process.h"
#include "company_database.h"
#include "company_scan.h"
#include "environment_variable.h"
#include "files.h"
#include "preloaded_library.h"
#include "private_engine_locks.h"
#include "scan_to_the_end.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

// Points link at target in one step, as the other account would.
void Repoint(const fs::path& link, const fs::path& target) {
    const fs::path fresh = link.string() + ".new";
    fs::create_symlink(target, fresh);
    fs::rename(fresh, link);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class SwappedName : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NUVRO_READER_HAS_WRITE_GUARD) {
            GTEST_SKIP() << "this build's reader has no opener";
        }
        if (geteuid() != 0) {
            GTEST_SKIP() << "files of two owners need root";
        }
        attacker_ = AccountUserId(OrdinaryTestAccount);
        // This account's company, and the other account's crafted one.
        MakeCompanyDatabase(victim_, {"--name", "Padaria Modelo"});
        MakeCompanyDatabase(crafted_, {"--name", "Empresa Alheia"});
        ASSERT_EQ(chown(crafted_.c_str(), attacker_, static_cast<gid_t>(-1)), 0);
    }

    // Scans files with one reader; once the reader is held, change() runs, then the reader goes
    // on. The preloaded library's report.
    std::string ScanChanging(const std::vector<std::string>& files,
                             const std::function<void()>& change, TScanOutcome& outcome,
                             const char* database = nullptr, const char* target = nullptr,
                             const char* chmodded = nullptr) {
        const std::string report = (outside_.Path() / "report").string();
        const std::string go = (outside_.Path() / "go").string();
        fs::remove(report);
        fs::remove(go);
        const TPreloadedLibrary preload(NUVRO_SWAP_PROBE);
        const TEnvironmentVariable reportPath("NUVRO_PROBE_REPORT", report.c_str());
        const TEnvironmentVariable goPath("NUVRO_PROBE_GO", go.c_str());
        const TEnvironmentVariable databasePath("NUVRO_PROBE_DATABASE", database);
        const TEnvironmentVariable targetPath("NUVRO_PROBE_TARGET", target);
        const TEnvironmentVariable chmodPath("NUVRO_PROBE_CHMOD", chmodded);
        const TEnvironmentVariable mark("NUVRO_PROBE_MARK", "written by another account");
        TCompanyScan scan(TScanSettings{NUVRO_COMPANY_READER, 1, [] { return TestAccount; }},
                          files);
        bool changed = false;
        AdvanceToTheEnd(
            scan,
            [&](const TCompanyScan&) {
                if (!changed && fs::exists(report) && ReadFile(report) == "judged\n") {
                    change();
                    WriteFile(go);
                    changed = true;
                }
            },
            std::chrono::milliseconds(10));
        EXPECT_TRUE(changed);
        outcome = scan.TakeOutcome();
        return ReadFile(report);
    }

    TPrivateEngineLocks engineLocks_;
    TTemporaryFolder data_;
    TTemporaryFolder outside_;
    uid_t attacker_ = 0;
    const fs::path victim_ = data_.Path() / "v.Nuvro";
    const fs::path crafted_ = data_.Path() / "crafted";
};

// The launcher sent the reader the other account's company by a link in the data folder; the
// other account points the link at this account's company once the reader has it. The opener
// must not take the link's new target for the database the launcher sent.
TEST_F(SwappedName, ALinkRepointedAfterTheLauncherSentItGetsTheReaderNoOtherCompany) {
    const fs::path link = data_.Path() / "x.Nuvro";
    fs::create_symlink(crafted_, link);
    const std::string victimBefore = ReadFile(victim_);
    TScanOutcome outcome;
    const std::string report = ScanChanging(
        {link.string()}, [&] { Repoint(link, victim_); }, outcome, link.c_str(), victim_.c_str());
    EXPECT_EQ(report, "judged\ntarget: EPERM\n");
    EXPECT_TRUE(ReadFile(victim_) == victimBefore)
        << "this account's company was written: it ends with \""
        << ReadFile(victim_).substr(victimBefore.size()) << "\"";
}

// The launcher chose the reader by the owner a name led to when the file was sent; the name is
// changed to lead to the other account's file before the reader opens it. The reader that read
// this account's company must not read the other account's file.
TEST_F(SwappedName, AFileOfAnotherOwnerIsNeverReadByTheReaderOfThisAccountsFiles) {
    const fs::path mine = data_.Path() / "mine";
    MakeCompanyDatabase(mine, {"--name", "Mercado Proprio"});
    const struct {
        const char* name;
        fs::path before;
    } cases[] = {
        {"this account's file when sent", mine},
        {"nothing when sent", data_.Path() / "not-there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = data_.Path() / "x.Nuvro";
        fs::remove(link);
        fs::create_symlink(c.before, link);
        TScanOutcome outcome;
        const std::string report = ScanChanging(
            {victim_.string(), link.string()}, [&] { Repoint(link, crafted_); }, outcome);
        // One reader read both when the other account's file got into this account's reader.
        const bool oneReader = Count(report, "judged\n") == 1;
        bool craftedListed = false;
        for (const auto& company : outcome.Companies) {
            craftedListed = craftedListed || company.Nome == "Empresa Alheia";
        }
        EXPECT_FALSE(oneReader && craftedListed)
            << "the reader of this account's company read the other account's file; report:\n"
            << report;
    }
}

// Code that the other account's file got to run in a reader changes no mode of this account's
// files: a company of this account made writable to everyone is one the other account then
// writes itself, past the read-only data folder and the one owner per reader.
TEST_F(SwappedName, CodeInAReaderMakesNoFileOfThisAccountWritableToOthers) {
    const fs::path file = data_.Path() / "x.Nuvro";
    fs::rename(crafted_, file);
    fs::permissions(victim_, fs::perms::owner_read | fs::perms::owner_write);
    TScanOutcome outcome;
    const std::string report = ScanChanging(
        {file.string()}, [] {}, outcome, nullptr, nullptr, victim_.c_str());
    EXPECT_EQ(report, "judged\nchmod: EPERM\n");
    EXPECT_EQ(fs::status(victim_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
} // namespace nuvro::test
