// The credentials settings: INI files read in order, the password guarded by the file's
// permissions, and the administrator's command that writes them.

#include "credentials.h"
#include "environment_variable.h"
#include "error_message.h"
#include "files.h"
#include "ini_settings.h"
#include "settings_store.h"
#include "shell_command.h"
#include "shell_quoted.h"
#include "temporary_folder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace nuvro {
namespace {

using test::TTemporaryFolder;
namespace fs = std::filesystem;

// Exercises the credentials settings from both ends. Some tests write INI text with a chosen mode
// and load it; others let WriteCredentialsSettings or the administrator's command write the file,
// then read it back through LoadCredentialsSettingsFrom. The loading tests cover the order of
// files, their permissions and where they are looked for. The writing tests cover the resulting
// mode, what survives a rewrite, and refusals, which must leave the former text byte for byte as
// it was.
constexpr const char* Password = "qwertyuio";

class CredentialsSettings : public ::testing::Test {
protected:
    // The name may hold subfolders, which are made first. The stream is a temporary, so the text
    // is flushed and the file closed before chmod runs. Setting the mode explicitly matters
    // because a new file's mode otherwise depends on the umask, and the tests need exact bits.
    std::string Write(const std::string& name, const std::string& text, mode_t mode) {
        const fs::path path = folder_.Path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
        return path.string();
    }
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits: a
    // regular file's 0100600 becomes 0600, which the tests can compare directly.
    static mode_t Mode(const std::string& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    }

    // googletest builds a new fixture for each test, so no settings file carries over from one
    // test to the next.
    TTemporaryFolder folder_;
};

TEST_F(CredentialsSettings, DefaultsWithoutFilesAndTheUsersFileOverrides) {
    // A file that does not exist is no error; the defaults stay in force.
    const TCredentials none = LoadCredentialsSettingsFrom({(folder_.Path() / "none.ini").string()});
    EXPECT_EQ(none.DatabaseUserName, "sysdba");
    EXPECT_EQ(none.DatabasePassword, "");

    // Mode 0640 is accepted although the file holds a password: the group may read it, others may
    // not.
    const std::string system = Write(
        "system.ini", "[General]\nDatabaseUserName=admin\nDatabasePassword=\"do sistema\"\n", 0640);
    // The key is in lower case on purpose, as key names match in any case. This file gives no user
    // name, so "admin" from the earlier file must survive while the password is replaced.
    const std::string user =
        Write("user.ini",
              "; the user's\n[General]\ndatabasepassword=" + std::string(Password) + "\n", 0600);
    const TCredentials both = LoadCredentialsSettingsFrom({system, user});
    EXPECT_EQ(both.DatabaseUserName, "admin");
    EXPECT_EQ(both.DatabasePassword, Password);
}

TEST_F(CredentialsSettings, FileWithAPasswordThatOthersMayReachIsRefusedByName) {
    // 0644 lets others read and 0602 lets them only write; either bit alone is enough for a
    // refusal.
    for (const mode_t mode : {0644, 0602}) {
        const std::string file =
            Write("open.ini", "[General]\nDatabasePassword=" + std::string(Password) + "\n", mode);
        try {
            // Returning normally is the failure here. ADD_FAILURE records it without leaving the
            // loop, so the second mode is still tried.
            LoadCredentialsSettingsFrom({file});
            ADD_FAILURE() << "accepted mode " << std::oct << mode;
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            // The message must name the file and the command that repairs its mode, but must not
            // repeat the password it found.
            EXPECT_NE(message.find(file), std::string::npos) << message;
            EXPECT_NE(message.find("chmod o-rwx " + file), std::string::npos) << message;
            EXPECT_EQ(message.find(Password), std::string::npos) << message;
        }
    }
    // Without a password the file holds nothing secret.
    const std::string userOnly = Write("user-only.ini", "[General]\nDatabaseUserName=x\n", 0644);
    EXPECT_EQ(LoadCredentialsSettingsFrom({userOnly}).DatabaseUserName, "x");
}

TEST_F(CredentialsSettings, FilesAreFoundWhereTheSystemAndTheUserKeepSettings) {
    const std::string system = (folder_.Path() / "xdg-a").string();
    const std::string other = (folder_.Path() / "xdg-b").string();
    const std::string home = (folder_.Path() / "home").string();
    {
        // The middle entry is not an absolute path, so it must be left out of the list of files.
        const test::TEnvironmentVariable dirs("XDG_CONFIG_DIRS",
                                              (system + ":relative:" + other).c_str());
        const test::TEnvironmentVariable configHome("XDG_CONFIG_HOME", home.c_str());
        // Files are loaded in this order and later ones override earlier ones. XDG_CONFIG_DIRS
        // names its most important folder first, so its entries come out reversed, with the user's
        // own file last.
        EXPECT_EQ(CredentialsSettingsFiles(),
                  (std::vector<std::string>{other + "/Nuvro/Nuvro.ini", system + "/Nuvro/Nuvro.ini",
                                            home + "/Nuvro/Nuvro.ini"}));
        // The system file belongs to the first folder of XDG_CONFIG_DIRS, the one that overrides
        // the other system folders.
        EXPECT_EQ(SystemSettingsFile(), system + "/Nuvro/Nuvro.ini");

        Write("xdg-a/Nuvro/Nuvro.ini", "[General]\nDatabaseUserName=loja\n", 0644);
        // The two settings come from different files and must be merged: the name from the system
        // folder, the password from the home folder. The password line has no line break at its
        // end and must still be read.
        Write("home/Nuvro/Nuvro.ini", "[General]\nDatabasePassword=" + std::string(Password), 0600);
        const TCredentials credentials = LoadCredentialsSettings();
        EXPECT_EQ(credentials.DatabaseUserName, "loja");
        EXPECT_EQ(credentials.DatabasePassword, Password);
    }

    const test::TEnvironmentVariable noDirs("XDG_CONFIG_DIRS", nullptr);
    const test::TEnvironmentVariable noConfigHome("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SystemSettingsFile(), "/etc/xdg/Nuvro/Nuvro.ini");
}

TEST_F(CredentialsSettings, WrittenFileIsPrivateAndKeepsOtherSettings) {
    const std::string file = Write("sub/Nuvro.ini", "[Outro]\nChave=valor\n", 0600);
    // Holds characters with a meaning in INI text: the quote, the backslash, the separator and
    // both comment signs. They must come back unchanged.
    const std::string awkward = "a\"b\\c;d=e #f";
    // An empty group name leaves the file to its owner alone, hence mode 0600.
    WriteCredentialsSettings(file, std::string("dono"), awkward, "");
    EXPECT_EQ(Mode(file), 0600u);
    const TCredentials credentials = LoadCredentialsSettingsFrom({file});
    EXPECT_EQ(credentials.DatabaseUserName, "dono");
    EXPECT_EQ(credentials.DatabasePassword, awkward);
    EXPECT_EQ(TIniSettings::Parse(test::ReadFile(file)).Value("Outro", "Chave"), "valor");

    // No user name given means the stored one is kept, not reset to the default. Naming a group
    // adds read permission for it, so 0600 becomes 0640.
    WriteCredentialsSettings(file, std::nullopt, Password, "root");
    EXPECT_EQ(Mode(file), 0640u);
    EXPECT_EQ(LoadCredentialsSettingsFrom({file}).DatabaseUserName, "dono");
    EXPECT_EQ(LoadCredentialsSettingsFrom({file}).DatabasePassword, Password);
}

TEST_F(CredentialsSettings, RewriteKeepsTheAdministratorsCommentsAndTheOrderOfOtherKeys) {
    const std::string file = Write("Nuvro.ini",
                                   "; Written by the administrator\n"
                                   "Solta=0\n"
                                   "[General]\n"
                                   "; the account every company database is opened with\n"
                                   "DatabaseUserName=loja\n"
                                   "Zeta=1\n"
                                   "Alfa=2\n"
                                   "\n"
                                   "# the other program's part\n"
                                   "[Outro]\n"
                                   "Chave=valor\n"
                                   "; last words of the file\n",
                                   0600);
    // The file has a user name but no password: the first must be replaced on its own line, the
    // second added at the end of [General], before the next section's comment.
    WriteCredentialsSettings(file, std::string("dono"), Password, "");

    const std::string text = test::ReadFile(file);
    const std::vector<std::string> inOrder = {
        "; Written by the administrator",
        "Solta=0",
        "[General]",
        "; the account every company database is opened with",
        "DatabaseUserName=\"dono\"",
        "Zeta=1",
        "Alfa=2",
        "DatabasePassword=",
        "# the other program's part",
        "[Outro]",
        "Chave=valor",
        "; last words of the file",
    };
    // Each search starts after the previous match, so a part that stands too early is reported as
    // missing, just like one that was lost.
    std::size_t at = 0;
    for (const std::string& part : inOrder) {
        const std::size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "\"" << part << "\" missing or out of order in\n"
                                            << text;
        at = found + part.size();
    }
    EXPECT_EQ(LoadCredentialsSettingsFrom({file}).DatabasePassword, Password);
}

TEST_F(CredentialsSettings, AdministratorsCommandReadsThePasswordFromStandardInput) {
    const std::string file = (folder_.Path() / "etc/Nuvro/Nuvro.ini").string();
    // The single quotes written by hand suffice because this password holds none. The etc/Nuvro
    // folders do not exist yet, so the command has to make them.
    const std::string command = "printf '%s\\n' '" + std::string(Password) + "' | " +
                                NUVRO_SETTINGS_COMMAND + " --file '" + file +
                                "' --user-name SYSDBA >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Mode(file), 0600u);
    const TCredentials credentials = LoadCredentialsSettingsFrom({file});
    EXPECT_EQ(credentials.DatabaseUserName, "SYSDBA");
    EXPECT_EQ(credentials.DatabasePassword, Password);
}

// The administrator's command with a user name, the password given on standard input.
test::TCommandResult RunSettingsCommand(const std::string& file, const std::string& userName,
                                        const std::string& password) {
    // The password is an argument of printf, not its format, so percent signs and backslashes in
    // it stay literal. A pipeline's exit status is that of its last command, here the settings
    // command.
    return test::RunShellCommand("printf '%s\\n' " + test::ShellQuoted(password) + " | " +
                                 NUVRO_SETTINGS_COMMAND + " --file " + test::ShellQuoted(file) +
                                 " --user-name " + test::ShellQuoted(userName));
}

// The iteration order is unspecified; callers expect a single name, so they need no sorting. Dot
// files are listed too, so a leftover temporary file would show.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST_F(CredentialsSettings, CommandRefusesWhatTheLauncherCouldNotReadBackAndWritesNothing) {
    const std::string before = "[General]\nDatabaseUserName=antes\n";
    const std::string file = Write("Nuvro.ini", before, 0600);
    // In the first case the line break would turn the rest of the user name into a password
    // setting of its own. The two long values have 256 bytes, one more than the limit.
    const struct {
        std::string UserName;
        std::string Password;
        std::string Refusal;
    } cases[] = {
        {"sysdba\nDatabasePassword=injected", Password,
         "The database user name holds a control character; nothing was written"},
        {"sysdba\r", Password,
         "The database user name holds a control character; nothing was written"},
        {"sysdba", "tab\tbed",
         "The database password holds a control character; nothing was written"},
        {"sysdba", std::string(256, 'p'),
         "The database password is too long (at most 255 bytes); nothing was written"},
        {std::string(256, 'u'), Password,
         "The database user name is too long (at most 255 bytes); nothing was written"},
    };
    for (const auto& item : cases) {
        const test::TCommandResult result = RunSettingsCommand(file, item.UserName, item.Password);
        EXPECT_NE(result.ExitCode, 0) << item.Refusal;
        // The whole output is compared, so the refusal must be the only thing printed.
        EXPECT_EQ(result.Output, "nuvro-settings: " + item.Refusal + "\n");
        EXPECT_EQ(test::ReadFile(file), before) << item.Refusal;
    }
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"Nuvro.ini"});
}

TEST_F(CredentialsSettings, CommandWritesWhatTheLauncherReadsBackUnchanged) {
    const std::string file = (folder_.Path() / "Nuvro.ini").string();
    // Spaces at either end would be lost if values were trimmed, and the third case looks like INI
    // syntax. The last has 255 bytes in both fields, the longest length accepted.
    const struct {
        std::string UserName;
        std::string Password;
    } cases[] = {
        {"SYSDBA", Password},
        {" com espaços ", " senha com espaços "},
        {"aspas\"e\\barra", "=;#[General]\"\\"},
        {"Usuário", "pão-de-açúcar"},
        {std::string(255, 'u'), std::string(255, 'p')},
    };
    for (const auto& item : cases) {
        const test::TCommandResult result = RunSettingsCommand(file, item.UserName, item.Password);
        // Stops at the first refusal, since the file would still hold the previous case's values
        // and the comparisons below would mislead.
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        const TCredentials read = LoadCredentialsSettingsFrom({file});
        EXPECT_EQ(read.DatabaseUserName, item.UserName);
        EXPECT_EQ(read.DatabasePassword, item.Password);
    }
    // Each write went through a temporary file in the same folder, renamed over the old one.
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"Nuvro.ini"});
}

TEST_F(CredentialsSettings, FileThatWouldOutgrowTheBoundIsNotWritten) {
    // The text fills the bound exactly: 9 bytes before the filler, 1,048,566 of filler and one
    // line break make 1,048,576. Adding the credentials must therefore exceed it.
    const std::string before = "[Outro]\n;" + std::string(1024 * 1024 - 10, 'x') + "\n";
    const std::string file = Write("Nuvro.ini", before, 0600);
    ASSERT_EQ(before.size(), 1024u * 1024u);
    EXPECT_EQ(test::MessageOf<std::runtime_error>(
                  [&] { WriteCredentialsSettings(file, std::string("dono"), Password, ""); }),
              "The settings file " + file + " would be larger than 1 MiB; nothing was written");
    EXPECT_EQ(test::ReadFile(file), before);
}

} // namespace
} // namespace nuvro
