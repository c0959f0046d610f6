// Files another program has open while the launcher reads them: another launcher's readers
// (each reader's engine is an instance of its own), or a client that keeps a file open. The
// readers wait for such a file and say so, and the scan lists what a machine with nobody else
// on it lists.

#include "company_database.h"
#include "company_scan.h"
#include "file_descriptor_posix.h"
#include "folder_search.h"
#include "idle_client.h"
#include "private_engine_locks.h"
#include "recorded_reader.h"
#include "scan_to_the_end.h"
#include "temporary_folder.h"
#include "test_account.h"
#include "test_server.h"

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/file.h>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

class HeldFiles : public ::testing::Test {
protected:
    // count company files named c00.Nuvro, c01.Nuvro ... (copies of one, made once).
    std::vector<std::string> AddCompanies(int count) {
        const fs::path first = data_.Path() / "c00.Nuvro";
        MakeCompanyDatabase(first, {"--name", "Padaria Modelo", "--id", "12.345.678/0001-95"});
        for (int i = 1; i < count; ++i) {
            const std::string name = (i < 10 ? "c0" : "c") + std::to_string(i) + ".Nuvro";
            fs::copy_file(first, data_.Path() / name);
        }
        return CompanyFilePaths(data_.WithSeparator());
    }

    TScanSettings Settings(std::size_t readers) const {
        return TScanSettings{reader_.Program(), readers, [] { return TestAccount; }};
    }

    // First of the test's own members, so that its readers and its own engine use it.
    TPrivateEngineLocks engineLocks_;
    TTemporaryFolder data_;
    TRecordedReader reader_{NUVRO_COMPANY_READER};
};

// Two launchers started at once over the same folder read the same files at the same moments;
// each is a program that has the file open for the other's readers. Both list everything, run
// after run.
TEST_F(HeldFiles, TwoScansAtOnceOverTheSameFolderBothListEverything) {
    const std::vector<std::string> paths = AddCompanies(55);
    for (int run = 0; run < 3; ++run) {
        std::array<std::optional<TCompanyScan>, 2> scans;
        for (auto& scan : scans) {
            scan.emplace(Settings(2), paths);
        }
        for (bool finished = false; !finished;) {
            finished = true;
            for (auto& scan : scans) {
                finished = scan->Advance(std::chrono::milliseconds(5)) && finished;
            }
        }
        for (auto& scan : scans) {
            const TScanOutcome outcome = scan->TakeOutcome();
            EXPECT_EQ(outcome.Failure, std::nullopt) << "run " << run;
            ASSERT_EQ(outcome.Companies.size(), paths.size()) << "run " << run;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                EXPECT_EQ(outcome.Companies[i].Banco, paths[i]);
                EXPECT_EQ(outcome.Companies[i].Nome, "Padaria Modelo");
            }
        }
    }
    ExpectNoReaderLeft(reader_.StartedIds());
}

// A client keeps the third file open in an engine of its own. The scan names it as waited for
// at once; let go while it is waited for, it is listed. Kept open past the wait, it fails with
// the engine's own text, the files before it listed (where no server answers on the loopback
// port: a server would be asked for it, and one holding the port for another test would
// refuse this test's login).
TEST_F(HeldFiles, AFileHeldByAnotherEngineIsWaitedForAndNamed) {
    const std::vector<std::string> paths = AddCompanies(5);
    const std::string& held = paths[2];
    const TTemporaryFolder holderLocks;
    const std::map<std::string, std::string> ownEngine = {
        {"FIREBIRD_LOCK", holderLocks.Path().string()}};

    std::optional<TIdleClient> holder;
    holder.emplace(held, TestAccount.DatabasePassword, ownEngine);
    TCompanyScan scan(Settings(1), paths);
    std::optional<TSlowRead> waitedFor;
    AdvanceToTheEnd(
        scan,
        [&](const TCompanyScan& running) {
            if (const auto slowest = running.SlowestRead();
                slowest && slowest->Held && !waitedFor) {
                waitedFor = slowest;
                holder->Release();
            }
        },
        std::chrono::milliseconds(10));
    ASSERT_TRUE(waitedFor.has_value());
    EXPECT_EQ(waitedFor->Path, held);
    TScanOutcome outcome = scan.TakeOutcome();
    EXPECT_EQ(outcome.Failure, std::nullopt);
    EXPECT_EQ(outcome.Companies.size(), paths.size());

    if (LoopbackPortAccepts(ServerPort)) {
        GTEST_SKIP() << "a server answers on 127.0.0.1:" << ServerPort;
    }
    holder.emplace(held, TestAccount.DatabasePassword, ownEngine);
    outcome = ScanToTheEnd(Settings(2), paths);
    EXPECT_EQ(outcome.Companies.size(), 2u);
    EXPECT_EQ(outcome.Failure, "I/O error during \"lock\" operation for file \"" + held +
                                   "\"\nDatabase already opened with engine instance, "
                                   "incompatible with current");
}

// A file held by a lock of the kind the engine takes, rewritten while the reader waits for it (its
// header's page size doubled, which would leave the engine waiting on itself without end) and
// then let go: the reader judges it again before the engine opens it, and it fails at once as
// damaged instead of running into the read's time limit.
TEST_F(HeldFiles, AFileRewrittenWhileItIsWaitedForIsJudgedAgain) {
    if (LoopbackPortAccepts(ServerPort)) {
        GTEST_SKIP() << "a server answers on 127.0.0.1:" << ServerPort;
    }
    const std::vector<std::string> paths = AddCompanies(1);
    const std::string& held = paths[0];
    TFileDescriptor holder(open(held.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(holder.Get(), 0);
    ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);

    TCompanyScan scan(Settings(1), paths);
    bool rewritten = false;
    AdvanceToTheEnd(
        scan,
        [&](const TCompanyScan& running) {
            if (const auto slowest = running.SlowestRead();
                slowest && slowest->Held && !rewritten) {
                std::uint16_t pageSize = 0;
                ASSERT_EQ(pread(holder.Get(), &pageSize, sizeof pageSize, 16), 2);
                pageSize = static_cast<std::uint16_t>(pageSize * 2);
                ASSERT_EQ(pwrite(holder.Get(), &pageSize, sizeof pageSize, 16), 2);
                holder.Close();
                rewritten = true;
            }
        },
        std::chrono::milliseconds(10));
    ASSERT_TRUE(rewritten);
    const TScanOutcome outcome = scan.TakeOutcome();
    EXPECT_TRUE(outcome.Companies.empty());
    const std::string damaged = "The database file " + held + " is damaged: ";
    EXPECT_EQ(outcome.Failure.value_or("").substr(0, damaged.size()), damaged) << *outcome.Failure;
}

} // namespace
} // namespace nuvro::test
