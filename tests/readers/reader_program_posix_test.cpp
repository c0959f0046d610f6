// The reader program's refusal as a user at a terminal would see it: through the shell, with
// its standard error.

#include "files.h"
#include "reader_process.h"
#include "reader_program_location.h"
#include "shell_quoted.h"
#include "temporary_folder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace nuvro::test {
namespace {

TEST(ReaderProgram, RefusesMalformedInputSayingWhyAndEnds) {
    const std::string command =
        "printf 'Q\\001\\000\\000\\000x' | " + ShellQuoted(CompanyReaderProgram()) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(output,
              "nuvro-company-reader: Malformed message from the launcher: unknown kind 81\n");
}

// A reader that takes no input holds the launcher no longer than the send's deadline; its input
// is closed then, so that the message cut short is the last it sees.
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
    EXPECT_LT(time, milliseconds(2000));
    EXPECT_FALSE(sleeper.Send("x", steady_clock::now() + seconds(1)));
}

} // namespace
} // namespace nuvro::test
