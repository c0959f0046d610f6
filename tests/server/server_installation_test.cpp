// The installation of the field with a Firebird server: the server's account owns the company
// files (mode 0660), the launcher's user is an ordinary account outside its group, and the
// credentials come from the protected settings file nuvro-settings writes. The scan runs as
// that account, through the real reader program, against Debian's real server.

#include "account_process.h"
#include "company_database.h"
#include "company_scan.h"
#include "credentials.h"
#include "files.h"
#include "folder_search.h"
#include "idle_client.h"
#include "private_engine_locks.h"
#include "scan_to_the_end.h"
#include "shell_quoted.h"
#include "temporary_folder.h"
#include "test_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

const std::string ServerPassword = "Real pass 'w0rd' of the server";
const std::string WrongLoginMessage = "Your user name and password are not defined. Ask your "
                                      "database administrator to set up a Firebird login.";

// What the scan run as the ordinary account gave.
struct TUserScan {
    std::vector<std::string> Companies; // "name|tax id", in the list's order
    std::optional<std::string> Failure;
    std::string StandardError;     // the scan's and its readers'
    std::vector<std::string> Held; // the files a reader said it waits for
    std::chrono::steady_clock::duration Time{};
};

// The scan's messages to the test: its outcome.
constexpr const char* CompanyReport = "company ";
constexpr const char* FailureReport = "failure ";
constexpr const char* ErrorsReport = "stderr ";
constexpr const char* HeldReport = "held ";

class ServerInstallation : public testing::Test {
protected:
    ServerInstallation() {
        // The data folder as in the field: anyone may list it; the files are the server's.
        fs::create_directories(data_);
        fs::permissions(data_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }

    // A company file the server owns, or (ownFile) one the account owns and opens itself.
    std::string AddCompany(const std::string& fileName, const std::string& name, bool ownFile) {
        const fs::path file = data_ / fileName;
        MakeCompanyDatabase(file, {"--name", name, "--id", "11.222.333/0001-81"});
        if (ownFile) {
            const uid_t user = AccountUserId(OrdinaryTestAccount);
            EXPECT_EQ(chown(file.c_str(), user, static_cast<gid_t>(-1)), 0);
        } else {
            TTestServer::GiveToServer(file.string());
        }
        return file.string();
    }

    // n copies of one server file (making each anew would take a second apiece).
    void AddServerCopies(int n) {
        const std::string first = AddCompany("Copy000.Nuvro", "Cópia", false);
        for (int i = 1; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Copy%03d.Nuvro", i);
            fs::copy_file(first, data_ / name);
            TTestServer::GiveToServer((data_ / name).string());
        }
    }

    // The system-wide settings file as nuvro-settings writes it for the launcher's group.
    std::string WriteSettings(const std::optional<std::string>& password) {
        const fs::path file = settings_.Path() / "Nuvro.ini";
        fs::remove(file);
        if (password) {
            const std::string command = ShellQuoted(NUVRO_SETTINGS_TOOL) + " --file " +
                                        ShellQuoted(file.string()) +
                                        " --user-name SYSDBA --group " + OrdinaryTestAccount;
            FILE* tool = popen(command.c_str(), "w");
            EXPECT_NE(tool, nullptr);
            std::fprintf(tool, "%s\n", password->c_str());
            EXPECT_EQ(pclose(tool), 0) << command;
        } else {
            // No password at all: only the user name.
            WriteFile(file, "[General]\nDatabaseUserName=SYSDBA\n");
        }
        return file.string();
    }

    // Starts the scan of the data folder as the ordinary account, with two readers, as the
    // launcher runs it (the credentials read in the scanning process, handed to the readers).
    std::unique_ptr<TAccountProcess> StartUserScan(const std::string& settingsFile) {
        const std::string folder = data_.string() + "/";
        return std::make_unique<TAccountProcess>(
            OrdinaryTestAccount, [folder, settingsFile](const TAccountProcess::TReport& report) {
                // Standard error of the scan and of every reader, kept for the test.
                char errors[] = "/tmp/nuvro-user-scan-stderr-XXXXXX";
                const int errorsFile = mkstemp(errors);
                dup2(errorsFile, STDERR_FILENO);
                TScanSettings settings;
                settings.ReaderProgram = NUVRO_COMPANY_READER;
                settings.ReaderCount = 2;
                settings.Credentials = [settingsFile] {
                    return LoadCredentialsSettingsFrom({settingsFile});
                };
                std::optional<std::string> held;
                const TScanOutcome outcome = ScanToTheEnd(
                    std::move(settings), CompanyFilePaths(folder),
                    [&](const TCompanyScan& scan) {
                        if (const auto slowest = scan.SlowestRead();
                            slowest && slowest->Held && slowest->Path != held) {
                            held = slowest->Path;
                            report(HeldReport + *held);
                        }
                    },
                    std::chrono::milliseconds(20));
                for (const TEmpresa& company : outcome.Companies) {
                    report(CompanyReport + company.Nome + "|" + company.Documento);
                }
                if (outcome.Failure) {
                    report(FailureReport + *outcome.Failure);
                }
                report(ErrorsReport + ReadFile(errors));
                unlink(errors);
            });
    }

    // Collects the scan's outcome; its Time counts from since.
    static TUserScan FinishUserScan(TAccountProcess& scan,
                                    std::chrono::steady_clock::time_point since) {
        TUserScan result;
        while (const std::optional<std::string> message = scan.NextMessage()) {
            if (message->rfind(CompanyReport, 0) == 0) {
                result.Companies.push_back(message->substr(std::string(CompanyReport).size()));
            } else if (message->rfind(FailureReport, 0) == 0) {
                result.Failure = message->substr(std::string(FailureReport).size());
                result.Time = std::chrono::steady_clock::now() - since;
            } else if (message->rfind(HeldReport, 0) == 0) {
                result.Held.push_back(message->substr(std::string(HeldReport).size()));
            } else if (message->rfind(ErrorsReport, 0) == 0) {
                result.StandardError = message->substr(std::string(ErrorsReport).size());
            } else {
                ADD_FAILURE() << "the scan as " << OrdinaryTestAccount << " failed: " << *message;
            }
        }
        const int status = scan.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        if (!result.Failure) {
            result.Time = std::chrono::steady_clock::now() - since;
        }
        return result;
    }

    TUserScan ScanAsUser(const std::string& settingsFile) {
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<TAccountProcess> scan = StartUserScan(settingsFile);
        return FinishUserScan(*scan, start);
    }

    // Starts the scan with the server held, and returns once a reader waits on the server
    // (its connection made, nothing answered); nullptr when none does within the scan's limit
    // for an answer, a failure of the test reported. The test then decides what the server does.
    std::unique_ptr<TAccountProcess>
    StartUserScanWaitingOnTheServer(const std::string& settingsFile) {
        server_.Hold();
        std::unique_ptr<TAccountProcess> scan = StartUserScan(settingsFile);
        if (!WaitForLoopbackClients(ServerPort, 1, AnswerLimit)) {
            ADD_FAILURE() << "no reader connected to the held server within " << AnswerLimit.count()
                          << " ms";
            return nullptr;
        }
        return scan;
    }

    TPrivateEngineLocks locks_;
    TTestServer server_{ServerPassword};
    TTemporaryFolder folder_;
    TTemporaryFolder settings_;
    const fs::path data_ = folder_.Path() / "Dados";
};

// In the folder's order: a file the account owns (the embedded engine reads it, whatever the
// password), then two of the server's. The right password lists all three; a wrong one and
// none get the server's own message for the first of the server's files, with the entries
// before it kept.
TEST_F(ServerInstallation, TheServersFilesNeedTheRightPasswordAndAWrongOneGetsTheServersMessage) {
    AddCompany("A.Nuvro", "Própria", true);
    AddCompany("B.Nuvro", "Padaria São João", false);
    AddCompany("C.Nuvro", "Oficina do Bairro", false);
    const std::vector<std::string> listed = ListedNames(data_);
    std::vector<std::string> expectedAll;
    std::vector<std::string> beforeTheServersFirst;
    bool serverFileSeen = false;
    for (const std::string& name : listed) {
        const std::string company = name == "A.Nuvro"   ? "Própria"
                                    : name == "B.Nuvro" ? "Padaria São João"
                                                        : "Oficina do Bairro";
        expectedAll.push_back(company + "|11.222.333/0001-81");
        serverFileSeen = serverFileSeen || name != "A.Nuvro";
        if (!serverFileSeen) {
            beforeTheServersFirst.push_back(expectedAll.back());
        }
    }

    const struct {
        const char* name;
        std::optional<std::string> password;
        std::vector<std::string> companies;
        std::optional<std::string> failure;
    } cases[] = {
        {"the right password", ServerPassword, expectedAll, std::nullopt},
        {"a wrong password", std::string("masterkey"), beforeTheServersFirst, WrongLoginMessage},
        {"an empty password", std::string(), beforeTheServersFirst, WrongLoginMessage},
        {"no password setting", std::nullopt, beforeTheServersFirst, WrongLoginMessage},
    };
    for (const auto& c : cases) {
        const TUserScan scan = ScanAsUser(WriteSettings(c.password));
        EXPECT_EQ(scan.Companies, c.companies) << c.name;
        EXPECT_EQ(scan.Failure, c.failure) << c.name;
        EXPECT_EQ(scan.StandardError, "") << c.name;
    }
}

// With no server running, a file the account cannot open fails with the engine's own message,
// as it did before the server was tried at all.
TEST_F(ServerInstallation, WithNoServerAFileTheAccountCannotOpenFailsWithTheEnginesMessage) {
    const std::string file = AddCompany("A.Nuvro", "Padaria", false);
    server_.Stop();
    const TUserScan scan = ScanAsUser(WriteSettings(ServerPassword));
    EXPECT_TRUE(scan.Companies.empty());
    EXPECT_EQ(scan.Failure, "I/O error during \"open\" operation for file \"" + file +
                                "\"\nError while trying to open file\nPermission denied");
}

// The server ended while a reader waits on it, in the middle of a scan: the file being read
// fails with the client's message at once, not after the scan's time limit, and the files of
// the account's own listed before the server's first are kept. The server is held from before
// the scan, so no read through it can finish first however fast the machine, and it is killed
// while held, so it answers nothing more however slowly it would have stopped.
TEST_F(ServerInstallation, TheServerStoppedInTheMiddleOfAScanFailsTheFileBeingRead) {
    AddServerCopies(40);
    // The first two files the folder lists become the account's own, read without the server.
    const std::vector<std::string> listed = ListedNames(data_);
    const uid_t user = AccountUserId(OrdinaryTestAccount);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(chown((data_ / listed[i]).c_str(), user, static_cast<gid_t>(-1)), 0);
    }
    const std::vector<std::string> beforeTheServersFirst(2, "Cópia|11.222.333/0001-81");
    const std::unique_ptr<TAccountProcess> waiting =
        StartUserScanWaitingOnTheServer(WriteSettings(ServerPassword));
    ASSERT_NE(waiting, nullptr);
    const auto stopped = std::chrono::steady_clock::now();
    server_.Kill();
    const TUserScan scan = FinishUserScan(*waiting, stopped);
    ASSERT_TRUE(scan.Failure.has_value());
    EXPECT_EQ(scan.Companies, beforeTheServersFirst);
    EXPECT_EQ(scan.Failure->rfind("No answer from", 0), std::string::npos) << *scan.Failure;
    EXPECT_EQ(scan.Failure->find("The database engine stopped"), std::string::npos)
        << *scan.Failure;
    // Well under the limit, with room for a loaded machine.
    EXPECT_LT(scan.Time, AnswerLimit / 2) << *scan.Failure;
    std::printf("the server ended mid-scan: \"%s\" %.1f s after its end, %zu companies before\n",
                scan.Failure->c_str(), std::chrono::duration<double>(scan.Time).count(),
                scan.Companies.size());
}

// Files the embedded engine refuses although the server opens them: one the server has open
// for another client (as it serves the business application), the account may read and write;
// and one of the server's that the account may read but not write. Both are read through the
// server, the held one at once: the server will not let go of it, so nothing is waited for. The
// same held file held by an embedded client instead, which the server cannot open either, is
// waited for and then fails with the engine's own text, the entries before it kept.
TEST_F(ServerInstallation, FilesTheEngineRefusesAreReadThroughTheServer) {
    AddCompany("A.Nuvro", "Própria", true);
    const std::string held = AddCompany("B.Nuvro", "Padaria São João", true);
    const std::string readOnly = AddCompany("C.Nuvro", "Oficina do Bairro", false);
    // The server's account must open the held file for reading and writing too.
    fs::permissions(held, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read |
                              fs::perms::others_write);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> expected;
    std::vector<std::string> beforeHeld;
    bool heldSeen = false;
    for (const std::string& name : ListedNames(data_)) {
        const std::string company = name == "A.Nuvro"   ? "Própria"
                                    : name == "B.Nuvro" ? "Padaria São João"
                                                        : "Oficina do Bairro";
        expected.push_back(company + "|11.222.333/0001-81");
        heldSeen = heldSeen || name == "B.Nuvro";
        if (!heldSeen) {
            beforeHeld.push_back(expected.back());
        }
    }
    const std::string settings = WriteSettings(ServerPassword);
    {
        const TIdleClient holder("127.0.0.1:" + held, ServerPassword);
        const TUserScan scan = ScanAsUser(settings);
        EXPECT_EQ(scan.Companies, expected);
        EXPECT_EQ(scan.Failure, std::nullopt);
        EXPECT_EQ(scan.StandardError, "");
        EXPECT_EQ(scan.Held, std::vector<std::string>{});
    }
    const TTemporaryFolder holderLocks;
    const TIdleClient holder(held, ServerPassword,
                             {{"FIREBIRD_LOCK", holderLocks.Path().string()}});
    const TUserScan scan = ScanAsUser(settings);
    EXPECT_EQ(scan.Companies, beforeHeld);
    EXPECT_EQ(scan.Held, std::vector<std::string>{held});
    EXPECT_EQ(scan.Failure, "I/O error during \"lock\" operation for file \"" + held +
                                "\"\nDatabase already opened with engine instance, "
                                "incompatible with current");
}

// Everything /proc shows of a process: its command line and its environment.
std::string ProcessText(const std::string& pid) {
    return ReadFile("/proc/" + pid + "/cmdline") + "\n" + ReadFile("/proc/" + pid + "/environ");
}

// The processes of the account: the scan and its readers.
std::vector<std::string> ProcessesOf(uid_t user) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        struct stat status {};
        if (std::all_of(name.begin(), name.end(), ::isdigit) &&
            stat(entry.path().c_str(), &status) == 0 && status.st_uid == user) {
            found.push_back(name);
        }
    }
    return found;
}

// During a read that waits on the server, no process of the scan shows the password in its
// command line or environment, and none writes it to standard error.
TEST_F(ServerInstallation, ThePasswordIsInNoCommandLineEnvironmentOrStandardError) {
    AddServerCopies(20);
    const uid_t user = AccountUserId(OrdinaryTestAccount);
    const std::unique_ptr<TAccountProcess> waiting =
        StartUserScanWaitingOnTheServer(WriteSettings(ServerPassword));
    ASSERT_NE(waiting, nullptr);
    std::vector<std::string> seen;
    for (const std::string& pid : ProcessesOf(user)) {
        seen.push_back(pid);
        const std::string text = ProcessText(pid);
        EXPECT_EQ(text.find(ServerPassword), std::string::npos) << "process " << pid;
    }
    server_.Release();
    const TUserScan scan = FinishUserScan(*waiting, std::chrono::steady_clock::now());
    EXPECT_GE(seen.size(), 2u) << "the scan and at least one reader";
    EXPECT_EQ(scan.Companies.size(), 20u);
    EXPECT_EQ(scan.Failure, std::nullopt);
    EXPECT_EQ(scan.StandardError.find(ServerPassword), std::string::npos);
}

} // namespace
} // namespace nuvro::test
