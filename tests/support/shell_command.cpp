#include "shell_command.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace nuvro::test {

TCommandResult RunShellCommand(const std::string& command) {
    // Grouped, so that the redirection takes in every part of a pipeline or list.
    FILE* pipe = popen(("{ " + command + "\n} 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "cannot start: " + command};
    }
    TCommandResult result;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
        result.Output += buffer.data();
    }
    const int status = pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace nuvro::test
