/*
 * Writes shell scripts that stand in for a program, and observes the processes that run them. A
 * script records its run in a file that AwaitStubRun polls for and parses line by line, so the
 * order of the script's output and of the reads must match. ChildRuns looks in /proc instead and
 * so also sees a stub that is still waiting for its release file. ReapChild collects the ended
 * process.
 */
#include "stub_program.h"

#include "files.h"
#include "shell_quoted.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nuvro::test {

namespace fs = std::filesystem;

void WriteStubProgram(const fs::path& path, const fs::path& recordPath,
                      const std::optional<fs::path>& releasePath) {
    const std::string record = ShellQuoted(recordPath.string());
    std::string script = "#!/bin/sh\n";
    // The wait comes before the recording, so a held stub is running but has no record yet.
    if (releasePath) {
        script +=
            "while [ ! -e " + ShellQuoted(releasePath->string()) + " ]; do sleep 0.02; done\n";
    }
    // Written aside and renamed, so the record is complete whenever it exists.
    script += "{ echo \"$$\"; echo \"$0\"; pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
              "done; } > " +
              record + ".part && mv " + record + ".part " + record + "\n";
    WriteFile(path, script);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::optional<TStubRun> AwaitStubRun(const fs::path& recordPath,
                                     std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The file is looked for before the clock is checked, so a record that is already there is
    // returned even with a zero timeout.
    while (!fs::exists(recordPath)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream file(recordPath);
    TStubRun run;
    std::string line;
    // The lines follow the script's order: process id, path, working directory, then one argument
    // per line to the end.
    std::getline(file, line);
    run.ProcessId = std::stoi(line);
    std::getline(file, run.Program);
    std::getline(file, run.WorkingDirectory);
    while (std::getline(file, line)) {
        run.Arguments.push_back(line);
    }
    return run;
}

bool ChildRuns(const fs::path& program) {
    const std::string wanted = program.string();
    std::error_code error;
    // With the error code, a /proc that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only names made wholly of digits are processes; entries such as "self" are skipped.
        if (!std::all_of(name.begin(), name.end(),
                         [](unsigned char c) { return std::isdigit(c); })) {
            continue;
        }
        // "pid (name) state parent ...": the name may hold spaces and parentheses.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The last parenthesis ends the name: "42 (a) b) S 7" leaves " S 7", so the state is S and
        // the parent 7.
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos) {
            continue; // ended meanwhile
        }
        std::istringstream rest(line.substr(nameEnd + 1));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (parent != getpid()) {
            continue;
        }
        // The arguments are separated by NUL bytes, so the file is read whole. For a script the
        // kernel runs the interpreter with the script's path as an argument, hence the search
        // anywhere in the text.
        std::ifstream commandLine(entry.path() / "cmdline");
        const std::string words((std::istreambuf_iterator<char>(commandLine)),
                                std::istreambuf_iterator<char>());
        if (words.find(wanted) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool ReapChild(int processId) {
    int status = 0;
    pid_t reaped = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR tries again.
    do {
        reaped = waitpid(processId, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped == processId && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace nuvro::test
