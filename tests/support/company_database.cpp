#include "company_database.h"

#include "shell_quoted.h"
#include "temporary_folder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace nuvro::test {

namespace {

// Runs command through the shell; the exit status and everything it printed.
std::pair<int, std::string> Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "cannot start: " + command};
    }
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
        output += buffer.data();
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace

void MakeCompanyDatabase(const std::filesystem::path& file,
                         const std::vector<std::string>& options) {
    std::string command = ShellQuoted(NUVRO_SOURCE_DIR "/scripts/make-company-db");
    // Appended piece by piece: GCC 12 takes `" " + temporary` at -O2 for an overlapping copy
    // (a false -Wrestrict).
    for (const std::string& option : options) {
        command += ' ';
        command += ShellQuoted(option);
    }
    command += ' ';
    command += ShellQuoted(file.string());
    const auto [status, output] = Run(command);
    ASSERT_EQ(status, 0) << command << "\n" << output;
}

bool MakeHostileDatabase(const std::string& kind, const std::filesystem::path& file) {
    std::string command = ShellQuoted(NUVRO_SOURCE_DIR "/tests/support/make-hostile-db");
    command += " --";
    command += kind;
    command += ' ';
    command += ShellQuoted(file.string());
    const auto [status, output] = Run(command);
    if (status != 0) {
        std::fprintf(stderr, "%s\n%s\n", command.c_str(), output.c_str());
    }
    return status == 0;
}

void RunIsql(const std::string& script) {
    const TTemporaryFolder folder;
    const auto scriptFile = folder.Path() / "script.sql";
    std::ofstream(scriptFile) << "SET NAMES UTF8;\n" << script;
    const auto [status, output] = Run("isql-fb -q -b -i " + ShellQuoted(scriptFile.string()));
    ASSERT_EQ(status, 0) << script << "\n" << output;
}

std::vector<std::string> ListedNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(directory);
    return names;
}

} // namespace nuvro::test
