#pragma once
// A command line run through the shell, for tests that check what a tool says and how it ends
// (POSIX).

#include <string>

namespace nuvro::test {

struct TCommandResult {
    // The exit code; -1 when the command could not start or did not end by itself (a signal).
    int ExitCode = -1;
    // Everything it wrote, standard output and standard error together, in the order written.
    std::string Output;
};

// Runs command through /bin/sh and waits for its end.
TCommandResult RunShellCommand(const std::string& command);

} // namespace nuvro::test
