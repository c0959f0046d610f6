// A company file the server owns, with a connect trigger that refuses every login, read through
// the real server with the database's triggers left off, as SYSDBA, as the database's owner and
// as an ordinary account of the server: the server allows the first two to leave the triggers
// off (the company is listed and no trigger runs) and refuses the third, whose read fails with
// a message that says why.

#include "client_library.h"
#include "company_database.h"
#include "company_reader.h"
#include "error_message.h"
#include "private_engine_locks.h"
#include "shell_command.h"
#include "shell_quoted.h"
#include "temporary_folder.h"
#include "test_server.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

const std::string SysdbaPassword = "Server's own 5ecret";

TEST(DatabaseTriggersThroughTheServer, OnlySysdbaAndTheOwnerMayLeaveThemOff) {
    const TPrivateEngineLocks locks;
    TTestServer server(SysdbaPassword);
    const TTemporaryFolder folder;
    const fs::path data = folder.Path() / "Dados";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path file = data / "Dono.Nuvro";
    // Made by the embedded engine as the owner DONO, then given to the server, as a file made
    // on another machine and copied in.
    MakeOwnedLoginRefusingDatabase(file);
    TTestServer::GiveToServer(file.string());
    // The server's accounts, made through the server (SYSDBA may leave the trigger off).
    const TCommandResult users = RunShellCommand(
        "printf '%s\\n' \"CREATE USER DONO PASSWORD 'dono-pass';\" "
        "\"CREATE USER CAIXA PASSWORD 'caixa-pass';\" COMMIT\\; | "
        "isql-fb -q -b -nodbtriggers -user SYSDBA -password " +
        ShellQuoted(SysdbaPassword) + " " + ShellQuoted("127.0.0.1:" + file.string()) + " 2>&1");
    ASSERT_EQ(users.ExitCode, 0) << users.Output;
    const TCommandResult plain = RunShellCommand(
        "echo 'SELECT 1 FROM RDB$DATABASE;' | isql-fb -q -user SYSDBA -password " +
        ShellQuoted(SysdbaPassword) + " " + ShellQuoted("127.0.0.1:" + file.string()) + " 2>&1");
    ASSERT_NE(plain.Output.find("Acesso negado"), std::string::npos)
        << "a plain client's login runs the trigger: " << plain.Output;

    const struct {
        const char* Account;
        std::string Password;
    } admitted[] = {{"SYSDBA", SysdbaPassword}, {"DONO", "dono-pass"}};
    for (const auto& a : admitted) {
        TCompanyReader reader(DefaultClientLibraryFileName, TCredentials{a.Account, a.Password});
        EXPECT_EQ(reader.ReadCompany(file.string(), TAttachRoute::LocalServer).Nome,
                  "Empresa do Dono")
            << a.Account;
    }
    TCompanyReader clerk(DefaultClientLibraryFileName, TCredentials{"CAIXA", "caixa-pass"});
    EXPECT_EQ(MessageOf([&] { clerk.ReadCompany(file.string(), TAttachRoute::LocalServer); }),
              TriggersOffRefusedMessage("CAIXA", file.string()));
}

} // namespace
} // namespace nuvro::test
