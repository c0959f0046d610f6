// nuvro-settings: writes the database credentials of the Nuvro launcher. The password is read
// from standard input, so it never shows in a command line or a process list.

#include "credentials.h"
#include "settings_store.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Takes the stream so that --help prints to standard output and wrong arguments to standard error.
// The path shown is the one this run would write by default.
void PrintUsage(std::ostream& out) {
    out << "usage: nuvro-settings [--user | --file PATH] [--user-name NAME] [--group GROUP]\n"
           "\n"
           "Reads the database password from the first line of standard input and writes it,\n"
           "protected, with the user name when given, into the system-wide settings file\n"
           "("
        << nuvro::SystemSettingsFile()
        << "), or the user's with --user, or PATH.\n"
           "The file is readable by its owner only, or by GROUP too with --group (POSIX).\n"
           "\n"
           "System-wide credentials for the launcher's users (POSIX): a password file that\n"
           "everyone may read is refused, so share it through a group. As root:\n"
           "  groupadd --system nuvro\n"
           "  usermod --append --groups nuvro USER      (for each user; from the next login)\n"
           "  printf '%s\\n' \"$PASSWORD\" | nuvro-settings --user-name SYSDBA --group nuvro\n";
}

} // namespace

// Returns 0 after writing or for --help, 1 when the password is missing or writing fails, and 2
// for wrong arguments. Options are handled from left to right, so the last of --user and --file
// decides the path.
int main(int argc, char** argv) {
    std::string path = nuvro::SystemSettingsFile();
    std::optional<std::string> userName;
    std::string group;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option that needs a value but comes last matches no branch of its own and ends in the
        // usage error.
        const bool hasValue = i + 1 < argc;
        if (argument == "--user") {
            path = nuvro::UserSettingsFile();
        } else if (argument == "--file" && hasValue) {
            path = argv[++i];
        } else if (argument == "--user-name" && hasValue) {
            userName = argv[++i];
        } else if (argument == "--group" && hasValue) {
            group = argv[++i];
        } else if (argument == "--help" || argument == "-h") {
            PrintUsage(std::cout);
            return 0;
        } else {
            PrintUsage(std::cerr);
            return 2;
        }
    }

    std::string password;
    // Fails when the input ends before anything is read; an empty first line goes on as an empty
    // password.
    if (!std::getline(std::cin, password)) {
        std::cerr << "nuvro-settings: no password on standard input\n";
        return 1;
    }
    // Input with Windows line ends can leave "secret\r" here, and the carriage return would become
    // part of the password.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    try {
        nuvro::WriteCredentialsSettings(path, userName, password, group);
    } catch (const std::exception& error) {
        std::cerr << "nuvro-settings: " << error.what() << "\n";
        return 1;
    }
    std::cout << "nuvro-settings: wrote " << path << "\n";
    return 0;
}
