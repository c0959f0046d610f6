#pragma once
// A temporary program folder with real files and a stub program that records how it was run.

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace nuvro::testing {

// Names each case of a table by its name field.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& testCase) const {
        return testCase.param.name;
    }
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder's path with its trailing separator, as the launcher writes a program folder.
    std::string WithSeparator() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& contents = {});

// What one run of a stub program recorded.
struct StubRun {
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
std::optional<StubRun> AwaitStubRun(const std::filesystem::path& recordPath,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Reaps a child started by the test, so no zombie stays behind; true when it ended normally
// with exit code 0.
bool ReapChild(int processId);

} // namespace nuvro::testing
