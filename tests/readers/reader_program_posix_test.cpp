// The reader program's refusal as a user at a terminal would see it: through the shell, with
// its standard error.

#include "company_database.h"
#include "files.h"
#include "private_engine_locks.h"
#include "reader_process.h"
#include "reader_program_location.h"
#include "reader_protocol.h"
#include "recorded_reader.h"
#include "shell_command.h"
#include "shell_quoted.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace nuvro::test {
namespace {

TEST(ReaderProgram, RefusesMalformedInputSayingWhyAndEnds) {
    const TCommandResult result =
        RunShellCommand("printf 'Q\\001\\000\\000\\000x' | " + ShellQuoted(CompanyReaderProgram()));
    EXPECT_EQ(result.ExitCode, 3);
    EXPECT_EQ(result.Output,
              "nuvro-company-reader: Malformed message from the launcher: unknown kind 81\n");
}

// A reader that takes no input holds the launcher no longer than the send's deadline; its input
// is closed then, so that the message cut short is the last it sees. (A send that kept on would
// end only with the sleeper, after 30 s; the bound leaves a loaded machine room.)
TEST(ReaderProcess, ASendThatIsNotTakenEndsAtItsDeadline) {
    using namespace std::chrono;
    TTemporaryFolder folder;
    WriteFile(folder.Path() / "sleeper", "#!/bin/sh\nexec sleep 30\n");
    std::filesystem::permissions(folder.Path() / "sleeper", std::filesystem::perms::owner_all);
    TReaderProcess sleeper((folder.Path() / "sleeper").string());
    const auto start = steady_clock::now();
    EXPECT_FALSE(sleeper.Send(std::string(16 * 1024 * 1024, 'x'), start + milliseconds(200)));
    const auto time = steady_clock::now() - start;
    EXPECT_GE(time, milliseconds(200));
    EXPECT_LT(time, seconds(10));
    EXPECT_FALSE(sleeper.Send("x", steady_clock::now() + seconds(1)));
}

// Asked to end (SIGTERM, as the launcher asks a reader still at work after a scan and as its
// death does) while it waits between two reads, a reader ends at once, as at the end of its
// input: its engine shut down as at any end, and its lock folder removed.
TEST(ReaderProgram, AskedToEndBetweenReadsItEndsAtOnceAsAtTheEndOfItsInput) {
    using namespace std::chrono;
    const TPrivateEngineLocks engineLocks;
    const std::filesystem::path locks = std::getenv("FIREBIRD_LOCK");
    const TTemporaryFolder data;
    const std::string path = (data.Path() / "a.Nuvro").string();
    MakeCompanyDatabase(path, {"--name", "Padaria Modelo"});
    const TRecordedReader recorded(CompanyReaderProgram());
    TReaderProcess reader(recorded.Program());
    ASSERT_TRUE(reader.Send(EncodeRequest(TCredentialsMessage{TestAccount}) +
                                EncodeRequest(TReadRequest{path}),
                            steady_clock::now() + SendLimit));
    TAnswerDecoder decoder;
    std::vector<TAnswer> answers;
    for (const auto deadline = steady_clock::now() + seconds(30);
         answers.empty() && steady_clock::now() < deadline;) {
        WaitForOutput({&reader}, milliseconds(100));
        const auto got = reader.ReadAvailable();
        ASSERT_TRUE(got.has_value()) << "its output ended";
        decoder.FeedInto(*got, answers);
    }
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<TCompanyAnswer>(answers[0]));
    // The folders of readers, beside what the engine that made the file left there.
    const auto readerFolders = [&] {
        std::vector<std::string> names = ListedNames(locks);
        std::erase_if(names,
                      [](const std::string& name) { return !name.starts_with("nuvro-reader-"); });
        return names.size();
    };
    EXPECT_EQ(readerFolders(), 1u);

    ASSERT_EQ(recorded.StartedIds().size(), 1u);
    kill(static_cast<pid_t>(recorded.StartedIds()[0]), SIGTERM);
    EXPECT_EQ(reader.EndBy(steady_clock::now() + seconds(30)), "exit code 0");
    EXPECT_EQ(readerFolders(), 0u);
}

} // namespace
} // namespace nuvro::test
