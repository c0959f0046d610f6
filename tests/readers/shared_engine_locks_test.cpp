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
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// isql-fb, embedded as the business application runs, committing one row at a time into a
// company file that has a table TVenda, for as long as the object lives. Each commit is followed
// by a line that says so, so that the test sees every commit as it is made.
class TCommittingWriter {
public:
    explicit TCommittingWriter(const fs::path& database) {
        int link[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
            throw std::runtime_error("no socket pair for the writer");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(link[1], STDIN_FILENO);
            dup2(link[1], STDOUT_FILENO);
            dup2(link[1], STDERR_FILENO);
            // Line by line: each commit's line comes as soon as it is made.
            execlp("stdbuf", "stdbuf", "-oL", "isql-fb", "-q", "-user", "SYSDBA", "-password",
                   TestAccount.DatabasePassword.c_str(), database.c_str(), nullptr);
            _exit(127);
        }
        close(link[1]);
        link_ = link[0];
        thread_ = std::thread([this] { Commit(); });
    }

    // Its input closed, it ends by itself; one stuck inside the engine is killed.
    ~TCommittingWriter() {
        stopping_ = true;
        thread_.join();
        shutdown(link_, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        close(link_);
    }

    int Commits() {
        const std::lock_guard lock(mutex_);
        return commits_;
    }

    // True once two commits more than after have been made, within limit: the second is sent
    // once the first is made, so begun after the call.
    bool CommitsAgain(int after, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return commits_ >= after + 2 || ended_; }) &&
               !ended_;
    }

    // What isql-fb wrote lately, for a failure's message.
    std::string Output() {
        const std::lock_guard lock(mutex_);
        return output_;
    }

private:
    void Commit() {
        for (int n = 1; !stopping_; ++n) {
            const std::string statement = "INSERT INTO TVenda (N) VALUES (" + std::to_string(n) +
                                          ");\nCOMMIT;\nSELECT 'committed ' || " +
                                          std::to_string(n) + " || '.' FROM RDB$DATABASE;\n";
            if (send(link_, statement.data(), statement.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(statement.size())) {
                break;
            }
            if (!WaitFor("committed " + std::to_string(n) + ".")) {
                break;
            }
            const std::lock_guard lock(mutex_);
            ++commits_;
            changed_.notify_all();
        }
        const std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    bool WaitFor(const std::string& line) {
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (const std::size_t at = output_.find(line); at != std::string::npos) {
                    output_.erase(0, at + line.size());
                    return true;
                }
            }
            pollfd readable{link_, POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0) {
                if (stopping_) {
                    return false;
                }
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(link_, buffer, sizeof buffer);
            if (got <= 0) {
                return false;
            }
            const std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int link_ = -1;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    int commits_ = 0;
    bool ended_ = false;
    std::string output_;
    std::thread thread_;
};

// While the object lives, processes whose parent ends become this process's children, so that
// the test can wait for the readers of a launcher it has killed and see how they ended.
class TOrphanedChildrenKept {
public:
    TOrphanedChildrenKept() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~TOrphanedChildrenKept() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    TOrphanedChildrenKept(const TOrphanedChildrenKept&) = delete;
    TOrphanedChildrenKept& operator=(const TOrphanedChildrenKept&) = delete;
};

std::string EndOf(int status) {
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit code " + std::to_string(WEXITSTATUS(status));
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
// the default mode they worked in folders of their own, gone with them. The mode counts as the
// engine reads it, also from a file the site's firebird.conf includes (from the same folder or
// another one), which the engine must be let to find.
TEST_F(SharedEngineLocks, ReadersKeepTheSitesLockFolderOnlyWhereTheSiteSharesFiles) {
    UseConfiguration("");
    const std::vector<std::string> paths = AddCompanies(4);
    const TTemporaryFolder elsewhere;
    WriteFile(root_.Path() / "engine-mode.conf", "ServerMode = Classic\n");
    WriteFile(elsewhere.Path() / "engine-mode.conf", "ServerMode = SuperClassic\n");
    struct TCase {
        std::string Configuration;
        bool Shared;
    };
    const TCase cases[] = {
        {"ServerMode = Classic\n", true},
        {"ServerMode = SuperClassic\n", true},
        {"# ServerMode = Classic\n", false},
        {"ServerMode = Super\n", false},
        {"include engine-mode.conf\n", true},
        {"include " + (elsewhere.Path() / "engine-mode.conf").string() + "\n", true},
        {"include " + (elsewhere.Path() / "*.conf").string() + "\n", true},
        {"ServerMode = Super\ninclude engine-mode.conf\n", false},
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

// The one way a company read could sort (a connect trigger's or a view's ORDER BY) is closed: the
// triggers do not run and the company table must be a table. A view that would sort more than
// the engine keeps in memory for sorts fails at once with the table check's message, and the
// reader's own folder, with the temporary folder such a sort would have spilled to, goes with it.
TEST_F(SharedEngineLocks, AReadThatWouldSortIsRefusedAndLeavesNoTemporaryFolder) {
    UseConfiguration("TempCacheLimit = 100000\n");
    const fs::path company = AddCompanies(1)[0];
    // The company row through a view that sorts some thousands of rows.
    WriteFile(data_.Path() / "sorting.sql",
              "CREATE TABLE TLinha (S VARCHAR(200));\n"
              "SET TERM ^;\n"
              "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000) DO BEGIN "
              "INSERT INTO TLinha VALUES (LPAD(:I, 200, 'x')); I = I + 1; END END^\n"
              "SET TERM ;^\n"
              "DROP TABLE TGerEmpresa;\n"
              "CREATE VIEW TGerEmpresa (NomeFantasia, CPFCNPJ) AS SELECT FIRST 1 'Padaria "
              "Modelo', '12345678000195' FROM TLinha ORDER BY S DESC;\n"
              "COMMIT;\n");
    ASSERT_EQ(RunIsql(company, data_.Path() / "sorting.sql").ExitCode, 0);
    const TTemporaryFolder locks;
    const TEnvironmentVariable readerLocks("FIREBIRD_LOCK", locks.Path().c_str());
    const TScanOutcome outcome = Scan({company.string()}, 1);
    EXPECT_EQ(outcome.Failure, "The company table of " + company.string() +
                                   " is a view: reading it would run the database's own code");
    EXPECT_EQ(outcome.Companies.size(), 0u);
    ExpectNoReaderLeft(reader_.StartedIds());
    EXPECT_EQ(ListedNames(locks.Path()), std::vector<std::string>{});
}

} // namespace
} // namespace nuvro::test

namespace nuvro::test {
namespace {

// A launcher of its own process, with one reader, killed at the moment its reader, done with the
// first file, reads the second: the reader is told to end when its launcher dies. It must end
// after that read, not inside it, or the business application committing to that very file
// waits for good on the lock table's mutex the reader died holding (the engine's mutexes are not
// robust). Every round, the writer commits again and the next scan lists the file.
TEST_F(SharedEngineLocks, UnderClassicAReaderWhoseLauncherDiesInItsReadLeavesTheWriterWriting) {
    UseConfiguration("ServerMode = Classic\n");
    const std::vector<std::string> paths = AddCompanies(3);
    const std::string company = paths[1];
    WriteFile(data_.Path() / "table.sql", "CREATE TABLE TVenda (N INTEGER NOT NULL);\nCOMMIT;\n");
    ASSERT_EQ(RunIsql(company, data_.Path() / "table.sql").ExitCode, 0);
    const TOrphanedChildrenKept orphansKept;
    TCommittingWriter writer(company);
    ASSERT_TRUE(writer.CommitsAgain(0, std::chrono::seconds(30))) << writer.Output();

    constexpr int Rounds = 20;
    int landed = 0;
    for (int attempt = 0; landed < Rounds && attempt < 2 * Rounds; ++attempt) {
        const std::size_t startedBefore = reader_.StartedIds().size();
        int said[2];
        ASSERT_EQ(pipe(said), 0);
        const pid_t launcher = fork();
        ASSERT_GE(launcher, 0);
        if (launcher == 0) {
            close(said[0]);
            TCompanyScan scan(TScanSettings{reader_.Program(), 1, [] { return TestAccount; }},
                              paths);
            char reading = 'n';
            while (!scan.Advance(std::chrono::milliseconds(1))) {
                const std::optional<TSlowRead> now = scan.SlowestRead();
                if (scan.Answered() == 1 && now && now->Path == company) {
                    reading = 'y';
                    break;
                }
            }
            [[maybe_unused]] const auto written = write(said[1], &reading, 1);
            // Killed here, its scan still running.
            while (reading == 'y') {
                pause();
            }
            _exit(0);
        }
        close(said[1]);
        char reading = 'n';
        [[maybe_unused]] const auto got = read(said[0], &reading, 1);
        close(said[0]);
        kill(launcher, SIGKILL);
        waitpid(launcher, nullptr, 0);
        const std::vector<long> ids = reader_.StartedIds();
        ASSERT_EQ(ids.size(), startedBefore + 1);
        // Now a child of this process; it ends within its own bound whatever the engine does.
        int status = 0;
        while (waitpid(static_cast<pid_t>(ids.back()), &status, 0) < 0 && errno == EINTR) {
        }
        if (reading != 'y') {
            continue; // both answers came at once: the launcher saw no moment inside the read
        }
        ++landed;
        const std::string round = "round " + std::to_string(landed) + ", reader " + EndOf(status);

        ASSERT_TRUE(writer.CommitsAgain(writer.Commits(), std::chrono::seconds(30)))
            << round << ": the writer made no commit in 30 s\n"
            << writer.Output();
        // It ended by itself: 0 at the end of its input, 3 when its answer found no launcher.
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
            << round;
        const TScanOutcome next = Scan(paths, 1);
        ASSERT_EQ(next.Failure, std::nullopt) << round;
        ASSERT_EQ(next.Companies.size(), paths.size()) << round;
    }
    EXPECT_EQ(landed, Rounds);
}

} // namespace
} // namespace nuvro::test
