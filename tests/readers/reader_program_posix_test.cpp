// The reader program's refusal as a user at a terminal would see it: through the shell, with
// its standard error.

#include "reader_location.h"
#include "shell_quoted.h"

#include <cstdio>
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

} // namespace
} // namespace nuvro::test
