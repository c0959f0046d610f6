// A site whose firebird.conf selects Classic shares database files between processes through
// one lock table, that of the site's lock folder: the readers use it too, so that a business
// application committing rows while the launcher reads the same company loses none of them
// and meets no lock conflict. Under the default mode each reader keeps a folder of its own.

#include "company_database.h"
#include "company_scan.h"
#include "environment_variable.h"
#include "files.h"
#include "folder_search.h"
#include "private_engine_locks.h"
#include "recorded_reader.h"
#include "shell_quoted.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* ClientRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

struct TCommandRun {
    int ExitCode = -1;
    std::string Output;
};

// Runs isql-fb on script (embedded, as SYSDBA), its output and errors together.
TCommandRun RunIsql(const fs::path& database, const fs::path& script) {
    const std::string command =
        "isql-fb -q -b -user SYSDBA -password " + ShellQuoted(TestAccount.DatabasePassword) +
        " -i " + ShellQuoted(script.string()) + " " + ShellQuoted(database.string()) + " 2>&1";
    TCommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.Output.append(buffer, got);
    }
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class SharedEngineLocks : public ::testing::Test {
protected:
    // A client root of the test's own, whose firebird.conf holds configuration; FIREBIRD points
    // at it while the fixture lives. The messages, plugins and character sets are Debian's.
    void UseConfiguration(const std::string& configuration) {
        for (const char* name : {"firebird.msg", "plugins.conf", "intl"}) {
            if (!fs::exists(root_.Path() / name)) {
                fs::create_symlink(fs::path(ClientRoot) / name, root_.Path() / name);
            }
        }
        WriteFile(root_.Path() / "firebird.conf", configuration);
    }

    // count companies, c0.Nuvro ... in the data folder.
    std::vector<std::string> AddCompanies(int count) {
        const fs::path first = data_.Path() / "c0.Nuvro";
        // UTF8 is the engine's own: a client root of the test's own finds no other character set.
        MakeCompanyDatabase(
            first, {"--name", "Padaria Modelo", "--id", "12.345.678/0001-95", "--charset", "UTF8"});
        for (int i = 1; i < count; ++i) {
            fs::copy_file(first, data_.Path() / ("c" + std::to_string(i) + ".Nuvro"));
        }
        return CompanyFilePaths(data_.WithSeparator());
    }

    TScanOutcome Scan(const std::vector<std::string>& paths, std::size_t readers) {
        TCompanyScan scan(TScanSettings{reader_.Program(), readers, [] { return TestAccount; }},
                          paths);
        while (!scan.Advance(std::chrono::milliseconds(100))) {
        }
        return scan.TakeOutcome();
    }

    // The site's lock folder, first of the test's own members.
    TPrivateEngineLocks siteLocks_;
    TTemporaryFolder root_;
    const TEnvironmentVariable clientRoot_{"FIREBIRD", root_.Path().c_str()};
    TTemporaryFolder data_;
    TRecordedReader reader_{NUVRO_COMPANY_READER};
};

// The business application's part is played by isql-fb, embedded as the application runs:
// it commits rows one at a time into a company file while the launcher's readers read that
// file again and again. The writer takes its statements from the test for as long as the scans
// go on, and the scans start once it is seen writing, so every scan meets it at work, however
// fast the machine.
TEST_F(SharedEngineLocks, UnderClassicAWriterLosesNoRowWhileTheLauncherReadsAgainAndAgain) {
    UseConfiguration("ServerMode = Classic\n");
    const std::vector<std::string> paths = AddCompanies(3);
    const fs::path company = paths[1];
    WriteFile(data_.Path() / "table.sql", "CREATE TABLE TVenda (N INTEGER NOT NULL);\nCOMMIT;\n");
    ASSERT_EQ(RunIsql(company, data_.Path() / "table.sql").ExitCode, 0);

    const fs::path writerOutput = data_.Path() / "writer.txt";
    const std::string command =
        "isql-fb -q -b -user SYSDBA -password " + ShellQuoted(TestAccount.DatabasePassword) + " " +
        ShellQuoted(company.string()) + " >" + ShellQuoted(writerOutput.string()) + " 2>&1";
    FILE* writer = popen(command.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    // A small pipe: what the writer has taken is then what was sent, but for a few statements.
    ASSERT_GT(fcntl(fileno(writer), F_SETPIPE_SZ, 4096), 0);
    std::atomic<bool> scanning = true;
    std::atomic<std::size_t> sent = 0;
    int rows = 0;
    std::thread feeder([&] {
        while (scanning) {
            const int bytes =
                std::fprintf(writer, "INSERT INTO TVenda (N) VALUES (%d);\nCOMMIT;\n", rows + 1);
            if (bytes < 0 || std::fflush(writer) != 0) {
                break;
            }
            ++rows;
            sent += static_cast<std::size_t>(bytes);
        }
    });
    // Seen writing: more sent than the pipe and the writer's input buffer hold together, so it
    // has attached and committed rows.
    constexpr std::size_t SeenWriting = 16 * 1024;
    const auto seenBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sent < SeenWriting && std::chrono::steady_clock::now() < seenBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool wasWriting = sent >= SeenWriting;
    std::vector<std::string> failures;
    constexpr int Scans = 4;
    for (int scan = 0; wasWriting && scan < Scans; ++scan) {
        const TScanOutcome outcome = Scan(paths, 2);
        if (outcome.Failure) {
            failures.push_back(*outcome.Failure);
        } else if (outcome.Companies.size() != paths.size()) {
            failures.push_back("a list of " + std::to_string(outcome.Companies.size()));
        }
    }
    scanning = false;
    feeder.join();
    const int status = pclose(writer);
    const std::string written = ReadFile(writerOutput);

    ASSERT_TRUE(wasWriting) << "the writer took no statements within 60 s: " << written;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << written;
    EXPECT_EQ(written.find("deadlock"), std::string::npos) << written;
    EXPECT_EQ(written.find("lock conflict"), std::string::npos) << written;
    EXPECT_EQ(failures, std::vector<std::string>{}) << "in " << Scans << " scans";
    WriteFile(data_.Path() / "count.sql", "SET HEADING OFF;\nSELECT COUNT(*) FROM TVenda;\n");
    const TCommandRun count = RunIsql(company, data_.Path() / "count.sql");
    ASSERT_EQ(count.ExitCode, 0) << count.Output;
    EXPECT_EQ(std::stoi(count.Output), rows) << count.Output;
    std::printf("%d rows committed one by one around %d scans\n", rows, Scans);
    ExpectNoReaderLeft(reader_.StartedIds());
}

// Where the engine of each process keeps its locks, seen in the site's lock folder after a
// scan: under Classic the readers' engines wrote there and made no folder of their own; under
// the default mode they worked in folders of their own, gone with them.
TEST_F(SharedEngineLocks, ReadersKeepTheSitesLockFolderOnlyWhereTheSiteSharesFiles) {
    UseConfiguration("");
    const std::vector<std::string> paths = AddCompanies(4);
    struct TCase {
        const char* Configuration;
        bool Shared;
    };
    const TCase cases[] = {
        {"ServerMode = Classic\n", true},
        {"ServerMode = SuperClassic\n", true},
        {"# ServerMode = Classic\n", false},
        {"ServerMode = Super\n", false},
    };
    for (const TCase& c : cases) {
        UseConfiguration(c.Configuration);
        const TTemporaryFolder site;
        const TEnvironmentVariable siteLocks("FIREBIRD_LOCK", site.Path().c_str());
        const TScanOutcome outcome = Scan(paths, 2);
        EXPECT_EQ(outcome.Failure, std::nullopt) << c.Configuration;
        EXPECT_EQ(outcome.Companies.size(), paths.size()) << c.Configuration;
        ExpectNoReaderLeft(reader_.StartedIds());
        const std::vector<std::string> left = ListedNames(site.Path());
        for (const std::string& name : left) {
            EXPECT_FALSE(name.starts_with("nuvro-reader-")) << c.Configuration << name;
        }
        if (c.Shared) {
            EXPECT_NE(std::find(left.begin(), left.end(), "fb_init"), left.end())
                << c.Configuration;
        } else {
            EXPECT_EQ(left, std::vector<std::string>{}) << c.Configuration;
        }
    }
}

} // namespace
} // namespace nuvro::test
