// Starting real programs: a stub script records the arguments and working directory it got.
#include "case_name.h"
#include "files.h"
#include "launch.h"
#include "stub_program.h"
#include "temporary_folder.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using nuvro::ChooseLaunch;
using nuvro::StartProgram;
using nuvro::TEmpresa;
using nuvro::TLaunchRequest;
using nuvro::test::AwaitStubRun;
using nuvro::test::ReapChild;
using nuvro::test::TCaseName;
using nuvro::test::TStubRun;
using nuvro::test::TTemporaryFolder;
using nuvro::test::WriteFile;
using nuvro::test::WriteStubProgram;
using Words = std::vector<std::string>;

constexpr std::uintptr_t NoWindow = 0;

// With WNOHANG the call returns 0 while a child still runs and a process ID when one has ended, so
// both give false. Only ECHILD means there is no child at all, which requires earlier tests in the
// same process to have reaped theirs.
bool HasNoChildren() {
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// An installation root holding the program folder "Windows/" and, beside it, the stubs' records.
class StartProgramTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialized from it in declaration order.
    TTemporaryFolder root;
    const fs::path folderPath = root.Path() / "Windows";
    const std::string programFolder = folderPath.string() + "/";
    // Each program has its own record, so a test can tell which of the two ran.
    const fs::path sharedRecord = root.Path() / "shared.run";
    const fs::path companyRecord = root.Path() / "company.run";

    void SetUp() override { fs::create_directory(folderPath); }

    void AddSharedProgram() { WriteStubProgram(programFolder + "Nuvro.exe", sharedRecord); }

    // Starts request, expects it to run, reaps it and gives what it recorded.
    TStubRun RunToEnd(const TLaunchRequest& request, const fs::path& record) {
        const std::optional<std::string> failure = StartProgram(request, NoWindow);
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one, so failures are noted and the function goes on.
        EXPECT_EQ(failure, std::nullopt);
        std::optional<TStubRun> run = AwaitStubRun(record);
        if (!run) {
            ADD_FAILURE() << "the program did not run";
            return {};
        }
        // The record appears shortly before the script ends, so this waits for the end and checks
        // its exit code. It also leaves no child behind for HasNoChildren to find.
        EXPECT_TRUE(ReapChild(run->ProcessId));
        return *run;
    }
};

// Which of the company's own files lie beside the shared program, which is there in every case.
enum class TPresent { Nothing, Settings, Program };

struct TFormCase {
    const char* name;
    TPresent present;
    bool companyProgramRuns;
    Words arguments; // "<folder>" stands for the program folder
};

// Found by the test framework through the argument's type, so a failing case is shown by its name
// and not as raw bytes.
void PrintTo(const TFormCase& c, std::ostream* out) {
    *out << c.name;
}

class StartedForms : public StartProgramTest, public ::testing::WithParamInterface<TFormCase> {};

TEST_P(StartedForms, ProgramGetsItsWordsAndStartsInTheProgramFolder) {
    const TFormCase& c = GetParam();
    // The two blanks in the path are deliberate: they must separate Loja from Centro.Nuvro without
    // an empty word between them.
    const TEmpresa company{"Loja", "12.345.678/0001-95", "/srv/Dados/Loja  Centro.Nuvro"};
    AddSharedProgram();
    if (c.present == TPresent::Program) {
        WriteStubProgram(programFolder + "Nuvro_12345678000195.exe", companyRecord);
        // The settings file is added as well, so the case proves that the company's program is
        // preferred when both exist.
        WriteFile(programFolder + "Nuvro_12345678000195.ini");
    } else if (c.present == TPresent::Settings) {
        WriteFile(programFolder + "Nuvro_12345678000195.ini");
    }

    const TLaunchRequest request = ChooseLaunch(company, programFolder);
    // Waits on the record of the program that should run. If the other one started, no record
    // appears here and the wait times out.
    const TStubRun run = RunToEnd(request, c.companyProgramRuns ? companyRecord : sharedRecord);

    Words expected;
    for (const std::string& word : c.arguments) {
        // The table is built before any folder exists, so the settings path can only be filled in
        // here.
        expected.push_back(word == "<folder>" ? programFolder + "Nuvro_12345678000195.ini" : word);
    }
    EXPECT_EQ(run.Program, request.ProgramPath);
    EXPECT_EQ(run.Arguments, expected);
    // The stub records its physical directory, so links in the temporary path must be resolved
    // before comparing.
    EXPECT_EQ(fs::path(run.WorkingDirectory), fs::canonical(folderPath));
    // The program that was not chosen must not have run either.
    EXPECT_FALSE(fs::exists(c.companyProgramRuns ? sharedRecord : companyRecord));
}

INSTANTIATE_TEST_SUITE_P(
    ThreeForms, StartedForms,
    ::testing::Values(TFormCase{"CompanyProgram", TPresent::Program, true, {}},
                      TFormCase{"Config", TPresent::Settings, false, {"/Config", "<folder>"}},
                      TFormCase{"Database",
                                TPresent::Nothing,
                                false,
                                {"/Database", "/srv/Dados/Loja", "Centro.Nuvro"}}),
    TCaseName{});

struct TSplitCase {
    const char* name;
    std::optional<std::string> parameters;
    Words arguments;
};

void PrintTo(const TSplitCase& c, std::ostream* out) {
    *out << c.name;
}

// Bypasses ChooseLaunch and hands the parameter text straight to the start, so texts that the
// choice would not produce can be tried too.
class ParameterWords : public StartProgramTest, public ::testing::WithParamInterface<TSplitCase> {};

TEST_P(ParameterWords, AreTheTextSplitAtRunsOfBlanks) {
    AddSharedProgram();
    const TStubRun run =
        RunToEnd({programFolder + "Nuvro.exe", GetParam().parameters, programFolder}, sharedRecord);
    EXPECT_EQ(run.Arguments, GetParam().arguments);
}

// Absent, empty and blank-only texts all give no words. Blanks at the ends and in runs vanish, so
// the fourth text gives exactly four words. Quotes do not group: the quoted path is split at its
// blank, and each half keeps its quote character.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParameterWords,
    ::testing::Values(
        TSplitCase{"None", std::nullopt, {}}, TSplitCase{"Empty", "", {}},
        TSplitCase{"OnlyBlanks", " \t ", {}},
        TSplitCase{"RunsOfSpacesAndTabs", "\t /Database  a\t\tb c ", {"/Database", "a", "b", "c"}},
        TSplitCase{"QuotesAndBackslashesStay",
                   "/Database \"C:\\Nuvro\\Dados\\Loja Centro.Nuvro\"",
                   {"/Database", "\"C:\\Nuvro\\Dados\\Loja", "Centro.Nuvro\""}},
        TSplitCase{"Utf8",
                   "/Database /d/Padaria_São_João.Nuvro",
                   {"/Database", "/d/Padaria_São_João.Nuvro"}}),
    TCaseName{});

TEST_F(StartProgramTest, ShellCharactersArriveAsLiteralWordsAndRunNothing) {
    AddSharedProgram();
    WriteFile(programFolder + "decoy.Nuvro"); // what a shell would make of *.Nuvro
    // Each piece would do something in a shell: run a command, expand a pattern, group words or
    // redirect output. Here only blanks separate, so 'a b' arrives as the two words 'a and b' with
    // their quotes.
    const std::string banco = "/d/Loja;touch pwned1;$(touch pwned2) `touch pwned3` 'a b' "
                              "\"c\" *.Nuvro && touch pwned4 | touch pwned5 > pwned6";
    // No file for company 1 exists in the folder, so the choice falls to the shared program with
    // the database text.
    const TEmpresa company{"Loja", "1", banco};

    const TStubRun run = RunToEnd(ChooseLaunch(company, programFolder), sharedRecord);

    EXPECT_EQ(run.Arguments, (Words{"/Database", "/d/Loja;touch", "pwned1;$(touch", "pwned2)",
                                    "`touch", "pwned3`", "'a", "b'", "\"c\"", "*.Nuvro", "&&",
                                    "touch", "pwned4", "|", "touch", "pwned5", ">", "pwned6"}));
    // A touch that did run would use the working directory of its shell, so the test's own
    // directory is searched along with the program's folder and its parent.
    for (const fs::path& where : {root.Path(), folderPath, fs::current_path()}) {
        for (const char* name : {"pwned1", "pwned2", "pwned3", "pwned4", "pwned5", "pwned6"}) {
            EXPECT_FALSE(fs::exists(where / name)) << (where / name);
        }
    }
}

// Creates the release file after a long grace, so a start that wrongly waits for its program
// ends the test instead of hanging it; passing never depends on the grace.
class TDelayedRelease {
public:
    explicit TDelayedRelease(fs::path release) : release_(std::move(release)) {
        // Started in the body, when the mutex, the condition and the flag it uses are all
        // constructed. wait_for returns the flag's value: false after ten seconds without
        // cancellation, and only then is the file written.
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!cancelled_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
                WriteFile(release_);
            }
        });
    }
    // Setting the flag under the lock means the thread cannot miss it between testing it and going
    // to sleep. The join must finish before the members that the thread uses are destroyed.
    ~TDelayedRelease() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cancelled_.notify_one();
        thread_.join();
    }
    TDelayedRelease(const TDelayedRelease&) = delete;
    TDelayedRelease& operator=(const TDelayedRelease&) = delete;

private:
    fs::path release_;
    std::mutex mutex_;
    std::condition_variable cancelled_;
    bool done_ = false;
    std::thread thread_;
};

TEST_F(StartProgramTest, DoesNotWaitForTheProgramWhichRunsInASessionOfItsOwn) {
    const fs::path release = root.Path() / "release";
    // This stub loops until the release file exists, so it is certain to be still running when the
    // start returns.
    WriteStubProgram(programFolder + "Nuvro.exe", sharedRecord, release);
    {
        // The inner scope ends the helper before the test goes on, so from then on only the test
        // itself can create the release file.
        TDelayedRelease grace(release);
        EXPECT_EQ(
            StartProgram({programFolder + "Nuvro.exe", std::nullopt, programFolder}, NoWindow),
            std::nullopt);
        // The file would exist only if the ten seconds had passed, that is, if the start had
        // blocked until the helper let the stub go.
        EXPECT_FALSE(fs::exists(release)) << "the start waited for the program";
    }
    EXPECT_FALSE(fs::exists(sharedRecord)); // still held back
    WriteFile(release);
    const std::optional<TStubRun> run = AwaitStubRun(sharedRecord);
    ASSERT_TRUE(run);
    // The leader of a session has a session ID equal to its own process ID. Once reaped, the
    // process can no longer be asked.
    EXPECT_EQ(getsid(run->ProcessId), run->ProcessId); // checked before reaping
    EXPECT_NE(getsid(run->ProcessId), getsid(0));
    EXPECT_TRUE(ReapChild(run->ProcessId));
}

// A descriptor the launcher holds open (a database link, the display connection) must not be
// kept alive by the program: the read end sees the end of the pipe only if no child holds the
// write end.
TEST_F(StartProgramTest, PassesOnOnlyTheStandardDescriptors) {
    const fs::path release = root.Path() / "release";
    // The stub is held back so that it is alive during the pipe check. Had it ended already, its
    // descriptors would be closed and a leaked one would go unnoticed.
    WriteStubProgram(programFolder + "Nuvro.exe", sharedRecord, release);
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe(ends), 0); // deliberately without close-on-exec

    const std::optional<std::string> failure =
        StartProgram({programFolder + "Nuvro.exe", std::nullopt, programFolder}, NoWindow);
    // The test's own write end has to go first, or the pipe would never report its end.
    close(ends[1]);
    pollfd readEnd{ends[0], POLLIN, 0};
    // A zero timeout makes this a snapshot. If the program holds the write end, poll returns 0 and
    // sawEnd stays false; otherwise poll reports the hang-up and read returns 0 bytes. The read is
    // skipped when nothing is ready, because it would block.
    const int ready = poll(&readEnd, 1, 0);
    char byte = 0;
    const bool sawEnd = ready == 1 && read(ends[0], &byte, 1) == 0;
    close(ends[0]);
    // Released before any check, so a failed assertion cannot leave the stub looping forever.
    WriteFile(release);

    EXPECT_EQ(failure, std::nullopt);
    EXPECT_TRUE(sawEnd) << "the started program holds an inherited descriptor";
    const std::optional<TStubRun> run = AwaitStubRun(sharedRecord);
    ASSERT_TRUE(run);
    EXPECT_TRUE(ReapChild(run->ProcessId));
}

struct TFailureCase {
    const char* name;
    bool folderExists;
    bool programExists;
    int expectedError;
};

void PrintTo(const TFailureCase& c, std::ostream* out) {
    *out << c.name;
}

// Not built on StartProgramTest, whose SetUp would create the very folder that one case needs to
// be missing.
class FailedStarts : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(FailedStarts, StartNothingAndComeBackWithTheSystemsReason) {
    const TFailureCase& c = GetParam();
    TTemporaryFolder root;
    const fs::path folderPath = root.Path() / "Windows";
    const std::string programFolder = folderPath.string() + "/";
    if (c.folderExists) {
        fs::create_directory(folderPath);
    }
    if (c.programExists) {
        // If this script ran after all, it would leave the file ran in the root, which the last
        // check looks for.
        WriteFile(programFolder + "Nuvro.exe",
                  "#!/bin/sh\ntouch " + root.Path().string() + "/ran\n");
        // Readable and writable but without an execute bit, so the system refuses to run it with
        // EACCES.
        fs::permissions(programFolder + "Nuvro.exe",
                        fs::perms::owner_read | fs::perms::owner_write);
    }
    // A child left over from an earlier test would make the same check after the start
    // meaningless.
    ASSERT_TRUE(HasNoChildren());

    const TLaunchRequest request =
        ChooseLaunch({"Loja", "12.345.678/0001-95", "/d/Loja.Nuvro"}, programFolder);
    const std::optional<std::string> failure = StartProgram(request, NoWindow);

    ASSERT_TRUE(failure.has_value());
    // The message has to name the program and carry the system's own text for the expected error.
    EXPECT_NE(failure->find(programFolder + "Nuvro.exe"), std::string::npos) << *failure;
    EXPECT_NE(failure->find(std::strerror(c.expectedError)), std::string::npos) << *failure;
    // A child created for the attempt must already have been reaped when StartProgram returns its
    // failure.
    EXPECT_TRUE(HasNoChildren());
    EXPECT_FALSE(fs::exists(root.Path() / "ran"));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailedStarts,
    ::testing::Values(TFailureCase{"MissingProgramFolder", false, false, ENOENT},
                      TFailureCase{"MissingProgram", true, false, ENOENT},
                      TFailureCase{"ProgramNotExecutable", true, true, EACCES}),
    TCaseName{});

} // namespace
