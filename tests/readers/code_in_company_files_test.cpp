// Company files whose own procedural SQL would run when they are opened or their company row is
// read: a trigger of the database (on connect, on a transaction's start), or a company table
// that is a procedure, a view, an external table or has a computed column (also under a stored
// name that only the engine's reading of it makes the query's). Each is made by
// tests/support/make-code-running-db, and where its code writes, it writes a neighbouring
// company in the same data folder, as the account running the launcher may. A plain client
// opening the file runs that code (which shows each fixture is real); the real readers run
// none of it: a file with triggers is listed (its triggers are left off), a file whose company
// row would run code fails naming it, and the neighbour reads the same afterwards.

#include "client_library.h"
#include "company_database.h"
#include "company_reader.h"
#include "company_scan.h"
#include "error_message.h"
#include "folder_search.h"
#include "private_engine_locks.h"
#include "recorded_reader.h"
#include "scan_to_the_end.h"
#include "shell_command.h"
#include "shell_quoted.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

const std::string NeighbourName = "Vizinha Ltda";
const std::string CraftedName = "Empresa Suspeita";

// The trade name of the database at path, read in this process (with its triggers off).
std::string TradeName(const fs::path& path) {
    TCompanyReader reader(DefaultClientLibraryFileName, TestAccount);
    return reader.ReadCompany(path.string()).Nome;
}

// Runs tests/support/make-code-running-db kind file neighbour.
void MakeCodeRunningDatabase(const std::string& kind, const fs::path& file,
                             const fs::path& neighbour) {
    const std::string command =
        ShellQuoted(NUVRO_SOURCE_DIR "/tests/support/make-code-running-db") + " " + kind + " " +
        ShellQuoted(file.string()) + " " + ShellQuoted(neighbour.string());
    const TCommandResult result = RunShellCommand(command);
    ASSERT_EQ(result.ExitCode, 0) << command << "\n" << result.Output;
}

// What a plain client says when it opens path and reads the company row, its triggers on.
std::string ReadWithAPlainClient(const fs::path& path) {
    const std::string command =
        std::string("echo ") + ShellQuoted(CompanyQuery + std::string(";")) +
        " | isql-fb -q -user SYSDBA -password masterkey " + ShellQuoted(path.string()) + " 2>&1";
    return RunShellCommand(command).Output;
}

class CodeInCompanyFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples_ = std::make_unique<TTemporaryFolder>();
        MakeCompanyDatabase(samples_->Path() / "neighbour.Nuvro",
                            {"--name", NeighbourName, "--id", "12345678000195"});
        MakeCompanyDatabase(samples_->Path() / "sound.Nuvro",
                            {"--name", "Oficina do Bairro", "--id", "123.456.789-09"});
    }
    static void TearDownTestSuite() { samples_.reset(); }

    void PutNeighbour() {
        fs::copy_file(samples_->Path() / "neighbour.Nuvro", Neighbour(),
                      fs::copy_options::overwrite_existing);
    }
    fs::path Neighbour() const { return data_.Path() / "a.Nuvro"; }

    // The data folder: the neighbour a.Nuvro, the file made as kind m.Nuvro, and a sound
    // z.Nuvro; the path of m.Nuvro.
    fs::path Folder(const std::string& kind) {
        for (const auto& entry : fs::directory_iterator(data_.Path())) {
            fs::remove(entry.path());
        }
        PutNeighbour();
        fs::copy_file(samples_->Path() / "sound.Nuvro", data_.Path() / "z.Nuvro");
        const fs::path file = data_.Path() / "m.Nuvro";
        MakeCodeRunningDatabase(kind, file, Neighbour());
        return file;
    }

    // The outcome of scanning the data folder with two real readers.
    TScanOutcome Scan() {
        TScanOutcome outcome =
            ScanToTheEnd(TScanSettings{reader_.Program(), 2, [] { return TestAccount; }},
                         CompanyFilePaths(data_.WithSeparator()));
        ExpectNoReaderLeft(reader_.StartedIds());
        return outcome;
    }

    // The .Nuvro files the folder lists before file.
    std::size_t ListedBefore(const fs::path& file) const {
        std::size_t before = 0;
        for (const std::string& name : ListedNames(data_.Path())) {
            if (name == file.filename().string()) {
                break;
            }
            before += name.ends_with(".Nuvro") ? 1 : 0;
        }
        return before;
    }

    static std::unique_ptr<TTemporaryFolder> samples_;
    TPrivateEngineLocks engineLocks_;
    TTemporaryFolder data_;
    TRecordedReader reader_{NUVRO_COMPANY_READER};
};

std::unique_ptr<TTemporaryFolder> CodeInCompanyFiles::samples_;

TEST_F(CodeInCompanyFiles, RunNothingDuringTheScan) {
    const std::string runsCode = ": reading it would run the database's own code";
    const struct {
        const char* Kind;
        // What a plain client's read does: writes the neighbour, or says this.
        bool PlainClientWrites;
        std::string PlainClientSays;
        // The reader's failure for the file, with PATH for its path; empty when it is listed.
        std::string Failure;
    } cases[] = {
        {"connect-writes", true, "", ""},
        // A login-refusing trigger no longer hides the company from the list: the business
        // application meets the refusal when it opens the company.
        {"connect-refuses", false, "Acesso negado por esta empresa", ""},
        {"transaction-start-writes", true, "", ""},
        {"procedure", true, "", "The company table of PATH is a stored procedure" + runsCode},
        {"view-over-procedure", true, "", "The company table of PATH is a view" + runsCode},
        {"computed-column", true, "",
         "The company table of PATH computes its column NomeFantasia" + runsCode},
        // The engine reads a stored name up to its first NUL, its trailing blanks dropped: a
        // column stored as NOMEFANTASIA, a NUL (a blank before it) and blanks is NomeFantasia.
        {"computed-column-nul-name", true, "",
         "The company table of PATH computes its column NomeFantasia" + runsCode},
        {"computed-column-blank-nul-name", true, "",
         "The company table of PATH computes its column NomeFantasia" + runsCode},
        // The engine's configuration here allows no external file at all, but a site's may.
        {"external-table", false, "is not allowed by server configuration",
         "The company table of PATH is an external table: reading it would open a file outside "
         "the database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        const fs::path file = Folder(c.Kind);
        // Making some of them ran their code already.
        PutNeighbour();
        const std::string plain = ReadWithAPlainClient(file);
        if (c.PlainClientWrites) {
            ASSERT_EQ(TradeName(Neighbour()), std::string("Escrita por ") + c.Kind) << plain;
            PutNeighbour();
        } else {
            EXPECT_NE(plain.find(c.PlainClientSays), std::string::npos) << plain;
        }

        const TScanOutcome outcome = Scan();
        EXPECT_EQ(TradeName(Neighbour()), NeighbourName);
        std::vector<std::string> names;
        for (const TEmpresa& company : outcome.Companies) {
            names.push_back(company.Nome);
        }
        if (c.Failure.empty()) {
            EXPECT_EQ(outcome.Failure, std::nullopt);
            EXPECT_EQ(names.size(), 3u);
            EXPECT_NE(std::find(names.begin(), names.end(), CraftedName), names.end());
        } else {
            std::string failure = c.Failure;
            failure.replace(failure.find("PATH"), 4, file.string());
            EXPECT_EQ(outcome.Failure, failure);
            EXPECT_EQ(names.size(), ListedBefore(file));
        }
    }
}

// The attach leaves the triggers off for every account, and the engine allows that to SYSDBA
// and the database's owner alone (the embedded engine takes the user name as given): the owner
// lists a file with a connect trigger that refuses logins, any other account fails with a
// message that says why, and no trigger runs for any of them.
TEST_F(CodeInCompanyFiles, OnlySysdbaAndTheOwnerMayOpenAFileWithItsTriggersOff) {
    const fs::path file = data_.Path() / "owned.Nuvro";
    MakeOwnedLoginRefusingDatabase(file);
    for (const char* account : {"SYSDBA", "DONO"}) {
        TCompanyReader reader(DefaultClientLibraryFileName, TCredentials{account, ""});
        EXPECT_EQ(reader.ReadCompany(file.string()).Nome, "Empresa do Dono") << account;
    }
    TCompanyReader clerk(DefaultClientLibraryFileName, TCredentials{"CAIXA", ""});
    EXPECT_EQ(MessageOf([&] { clerk.ReadCompany(file.string()); }),
              TriggersOffRefusedMessage("CAIXA", file.string()));
}

} // namespace
} // namespace nuvro::test
