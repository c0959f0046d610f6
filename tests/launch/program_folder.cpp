/*
 * Gives launch tests a disposable folder and shell scripts that stand in for the started program.
 * WriteStubProgram creates a script that, once run, leaves a record of its process ID, program
 * path, working directory and arguments. AwaitStubRun polls for that record and parses it in the
 * same order, so the two must change together. The process ID it returns is what ReapChild needs
 * to collect the ended child.
 */
#include "program_folder.h"

#include "../support/shell_quoted.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nuvro::testing {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, which then
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "nuvro-launch-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // A test may have taken away its rights on the folder, which would block the removal. The
    // error_code overloads keep filesystem errors from throwing out of the destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary);
    file << contents;
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

namespace {} // namespace

void WriteStubProgram(const fs::path& path, const fs::path& recordPath,
                      const std::optional<fs::path>& releasePath) {
    const std::string record = ShellQuoted(recordPath.string());
    std::string script = "#!/bin/sh\n";
    if (releasePath) {
        script +=
            "while [ ! -e " + ShellQuoted(releasePath->string()) + " ]; do sleep 0.02; done\n";
    }
    // Written aside and renamed, so the record is complete whenever it exists.
    script += "{ echo \"$$\"; echo \"$0\"; pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
              "done; } > " +
              record + ".part && mv " + record + ".part " + record + "\n";
    WriteFile(path, script);
    // WriteFile has closed the script by now; a file still open for writing could not be executed.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::optional<StubRun> AwaitStubRun(const fs::path& recordPath, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(recordPath)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream file(recordPath);
    StubRun run;
    std::string line;
    std::getline(file, line);
    run.ProcessId = std::stoi(line);
    std::getline(file, run.Program);
    std::getline(file, run.WorkingDirectory);
    while (std::getline(file, line)) {
        run.Arguments.push_back(line);
    }
    return run;
}

bool ReapChild(int processId) {
    int status = 0;
    pid_t reaped = 0;
    do {
        // Blocks until the child ends; a signal that interrupts the wait only causes another try.
        reaped = waitpid(processId, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped == processId && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace nuvro::testing
