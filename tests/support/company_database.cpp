/*
 * Builds database files by running the project's scripts or isql-fb through the shell, and offers
 * small helpers for tests that compare messages or folder listings. File paths are quoted before
 * they join a command line. The helpers that return nothing fail the running test with the
 * command's output, while those that return a bool print that output to stderr and leave the
 * decision to the caller.
 */
#include "company_database.h"

#include "shell_command.h"
#include "shell_quoted.h"
#include "temporary_folder.h"

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>

namespace nuvro::test {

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
    const TCommandResult result = RunShellCommand(command);
    // A fatal assertion leaves only this function; the calling test runs on unless it checks for
    // the failure itself.
    ASSERT_EQ(result.ExitCode, 0) << command << "\n" << result.Output;
}

bool MakeHostileDatabase(const std::string& kind, const std::filesystem::path& file) {
    std::string command = ShellQuoted(NUVRO_SOURCE_DIR "/tests/support/make-hostile-db");
    command += " --";
    // The kind goes in unquoted as an option name, so "slow-read" becomes --slow-read; callers
    // pass plain words.
    command += kind;
    command += ' ';
    command += ShellQuoted(file.string());
    const TCommandResult result = RunShellCommand(command);
    if (result.ExitCode != 0) {
        std::fprintf(stderr, "%s\n%s\n", command.c_str(), result.Output.c_str());
    }
    return result.ExitCode == 0;
}

bool MakeNamedFilesDatabase(const std::string& kind, const std::filesystem::path& file,
                            const std::filesystem::path& other) {
    std::string command = ShellQuoted(NUVRO_SOURCE_DIR "/tests/support/make-named-files-db");
    command += " --";
    command += kind;
    command += ' ';
    command += ShellQuoted(file.string());
    command += ' ';
    // The order matters to the script: the database to make comes first, then the file it names.
    command += ShellQuoted(other.string());
    const TCommandResult result = RunShellCommand(command);
    if (result.ExitCode != 0) {
        std::fprintf(stderr, "%s\n%s\n", command.c_str(), result.Output.c_str());
    }
    return result.ExitCode == 0;
}

void RunIsql(const std::string& script) {
    const TTemporaryFolder folder;
    const auto scriptFile = folder.Path() / "script.sql";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before isql-fb opens it.
    std::ofstream(scriptFile) << "SET NAMES UTF8;\n" << script;
    const TCommandResult result =
        RunShellCommand("isql-fb -q -b -i " + ShellQuoted(scriptFile.string()));
    ASSERT_EQ(result.ExitCode, 0) << script << "\n" << result.Output;
}

void MakeOwnedLoginRefusingDatabase(const std::filesystem::path& file) {
    // The trigger comes last and fires only for later connections, so the session that creates it
    // can still fill the table and commit. SET TERM changes the terminator to ^ because the
    // trigger's body contains semicolons of its own.
    RunIsql("CREATE DATABASE '" + file.string() +
            "' USER 'DONO' DEFAULT CHARACTER SET WIN1252;\n"
            "CREATE TABLE TGerEmpresa (NomeFantasia VARCHAR(60), CPFCNPJ VARCHAR(20));\n"
            "INSERT INTO TGerEmpresa VALUES ('Empresa do Dono', '12345678000195');\n"
            "GRANT SELECT ON TGerEmpresa TO PUBLIC;\n"
            "CREATE EXCEPTION LoginRefused 'Acesso negado';\n"
            "SET TERM ^;\n"
            "CREATE TRIGGER RefuseOnConnect ACTIVE ON CONNECT AS BEGIN EXCEPTION LoginRefused; "
            "END^\n"
            "SET TERM ;^\n"
            "COMMIT;\n");
}

std::string TriggersOffRefusedMessage(const std::string& account, const std::string& path) {
    return "The database account " + account + " may not open " + path +
           " without running the database's triggers, and the list of companies runs no trigger "
           "of a file: Firebird allows that only to SYSDBA and to the database's owner";
}

// The order is readdir's own, left unsorted so that a test can compare it with a scan that follows
// the system's order. A folder that cannot be opened gives an empty list.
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
