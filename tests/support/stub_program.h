#pragma once
// A stub program that records how it was run, for the tests that start the business
// application (POSIX: a shell script).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nuvro::test {

// What one run of a stub program recorded.
struct TStubRun {
    int ProcessId = 0;
    std::string Program;          // the path the stub was started by
    std::string WorkingDirectory; // its physical working directory
    std::vector<std::string> Arguments;
};

// An executable shell script at path that records its run in recordPath (complete once the file
// exists). With releasePath, it first waits until that file exists.
void WriteStubProgram(const std::filesystem::path& path, const std::filesystem::path& recordPath,
                      const std::optional<std::filesystem::path>& releasePath = std::nullopt);

// The run recorded in recordPath, once it appears (nullopt when it does not within timeout).
std::optional<TStubRun> AwaitStubRun(const std::filesystem::path& recordPath,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True when a child of this process runs program (its command line names it). A start that has
// begun but not yet recorded itself shows here: the launcher's start returns once the program
// runs as its child.
bool ChildRuns(const std::filesystem::path& program);

// Reaps a child started by the test, so no zombie stays behind; true when it ended normally
// with exit code 0.
bool ReapChild(int processId);

} // namespace nuvro::test
