// Reading the company record of real database files, and scanning a data folder of them.

#include "client_library.h"
#include "company_database.h"
#include "company_reader.h"
#include "database_error.h"
#include "error_message.h"
#include "one_by_one_scan.h"
#include "temporary_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nuvro {
namespace {

using test::MessageOf;
using test::TTemporaryFolder;
namespace fs = std::filesystem;

// ThePasswordNeverShows searches error messages for this password, so it must stay a text that no
// message or path would hold by chance.
const TCredentials Credentials{"SYSDBA", "segredo-do-banco"};

// Repeats a whole string rather than a single char, because a character such as "€" takes three
// bytes in UTF-8: Repeated("€", 255) is 255 characters but 765 bytes. Zero times gives an empty
// string.
std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

// File is both the name of the database and the key by which OptionsOf finds Options, so it must
// be unique: a second case with the same name would read the database made for the first. Nome and
// Documento are the values expected back.
struct TReadCase {
    std::string File;
    std::vector<std::string> Options;
    std::string Nome;
    std::string Documento;
};

// Fourteen digits come back in the CNPJ form and eleven in the CPF form, whatever the column type;
// all zeros, null or no identifier give an empty text. CHAR padding stays, so "Loja" in CHAR(8)
// ends in four blanks. Limits count characters, not bytes: 253 letters plus "çã" make 255
// characters in 257 bytes. In DocumentoLongo the 14 characters of the CPF and 241 blanks make
// exactly 255, so the closing nines are cut off. With several rows, the first inserted is
// expected.
const std::vector<TReadCase> ReadCases = {
    {"Cnpj.Nuvro",
     {"--name", "Padaria Modelo", "--id", "12.345.678/0001-95"},
     "Padaria Modelo",
     "12.345.678/0001-95"},
    {"Cpf.Nuvro",
     {"--name", "Oficina do Bairro", "--id", "123.456.789-09"},
     "Oficina do Bairro",
     "123.456.789-09"},
    {"CnpjZeros.Nuvro", {"--name", "Zerada", "--id", "00000000000000"}, "Zerada", ""},
    {"CpfZeros.Nuvro", {"--name", "Zerada", "--id", "000.000.000-00"}, "Zerada", ""},
    {"Numerico.Nuvro",
     {"--name", "Numérica", "--id", "12345678000195", "--id-type", "NUMERIC(14,0)"},
     "Numérica",
     "12.345.678/0001-95"},
    {"Bigint.Nuvro",
     {"--name", "Grande", "--id", "12345678909", "--id-type", "BIGINT"},
     "Grande",
     "123.456.789-09"},
    {"Char.Nuvro",
     {"--name", "Loja", "--name-type", "CHAR(8)", "--id", "12345678909", "--id-type", "CHAR(20)"},
     "Loja    ",
     "123.456.789-09"},
    {"Win1252.Nuvro",
     {"--name", "Padaria São João", "--id", "11222333000181", "--charset", "WIN1252"},
     "Padaria São João",
     "11.222.333/0001-81"},
    {"Utf8.Nuvro",
     {"--name", "Café Açaí Ltda", "--id", "11222333000181", "--charset", "UTF8"},
     "Café Açaí Ltda",
     "11.222.333/0001-81"},
    {"Latin1.Nuvro", {"--name", "Pão de Açúcar", "--charset", "ISO8859_1"}, "Pão de Açúcar", ""},
    {"None.Nuvro", {"--name", "Açougue Irmão", "--charset", "NONE"}, "Açougue Irmão", ""},
    {"NomeNulo.Nuvro", {"--null-name", "--id", "12345678909"}, "", "123.456.789-09"},
    {"DocumentoNulo.Nuvro", {"--name", "Sem Documento", "--null-id"}, "Sem Documento", ""},
    {"SemLinha.Nuvro", {"--no-row"}, "", ""},
    // Long texts: the first 255 characters, never half of one.
    {"NomeLongo.Nuvro",
     {"--name", std::string(253, 'a') + "çãoXYZ", "--name-type", "VARCHAR(300)"},
     std::string(253, 'a') + "çã",
     ""},
    {"Nome255.Nuvro",
     {"--name", std::string(255, 'b'), "--name-type", "VARCHAR(300)"},
     std::string(255, 'b'),
     ""},
    {"MemoLongo.Nuvro",
     {"--name", Repeated("€", 400), "--name-type", "BLOB SUB_TYPE TEXT", "--charset", "UTF8"},
     Repeated("€", 255),
     ""},
    // Cut to its first 255 characters, this identifier holds only the digits of a CPF.
    {"DocumentoLongo.Nuvro",
     {"--id", "123.456.789-09" + std::string(241, ' ') + "99999", "--id-type", "VARCHAR(300)"},
     "Empresa",
     "123.456.789-09"},
    {"VariasLinhas.Nuvro",
     {"--name", "Primeira", "--id", "12345678909", "--row", "Segunda", "98765432100"},
     "Primeira",
     "123.456.789-09"},
};

// Each database is made at its first use, so a test process makes only those it reads.
class CompanyReading : public ::testing::Test {
protected:
    // The folder is shared by the tests of the suite in one process, so a database made for one
    // test is there for the next.
    static void SetUpTestSuite() { folder_ = new TTemporaryFolder; }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Gives the path of the database, making it on the first call. Since later tests get the same
    // file, a test must not change or damage what it gets from here.
    static std::string Path(const std::string& file) {
        const fs::path path = folder_->Path() / file;
        // Several tests ask for the same name, Cnpj.Nuvro for one; without this check the database
        // would be made again over the existing file.
        if (!fs::exists(path)) {
            test::MakeCompanyDatabase(path, OptionsOf(file));
        }
        return path.string();
    }

    // One reader serves a whole test, so RecordOfEachKindOfDatabase also shows that a reader can
    // go from file to file with different character sets and column types.
    TCompanyReader reader_{DefaultClientLibraryFileName, Credentials};

private:
    // The two databases that cannot be read are set here and not in ReadCases, because
    // RecordOfEachKindOfDatabase expects a record from each case there.
    static std::vector<std::string> OptionsOf(const std::string& file) {
        if (file == "SemTabela.Nuvro") {
            return {"--no-table"};
        }
        if (file == "SemColuna.Nuvro") {
            return {"--without", "CPFCNPJ"};
        }
        const auto found = std::find_if(ReadCases.begin(), ReadCases.end(),
                                        [&](const TReadCase& c) { return c.File == file; });
        // An unknown name gets a database made with no options instead of an error, so a mistyped
        // name shows only as an unexpected record.
        return found != ReadCases.end() ? found->Options : std::vector<std::string>{};
    }

    static inline TTemporaryFolder* folder_ = nullptr;
};

// A wrong value is reported with its file and the loop goes on, but an exception from a read ends
// the test and leaves the later cases unread.
TEST_F(CompanyReading, RecordOfEachKindOfDatabase) {
    for (const TReadCase& readCase : ReadCases) {
        const TEmpresa company = reader_.ReadCompany(Path(readCase.File));
        EXPECT_EQ(company.Nome, readCase.Nome) << readCase.File;
        EXPECT_EQ(company.Documento, readCase.Documento) << readCase.File;
    }
}

TEST_F(CompanyReading, EntryTextSaysCnpjForEveryIdentifier) {
    EXPECT_EQ(CompanyEntryText(reader_.ReadCompany(Path("Cpf.Nuvro"))),
              "Oficina do Bairro CNPJ: 123.456.789-09");
    // Without a row both texts are empty, and the entry keeps the blank before the label and the
    // one after the colon.
    EXPECT_EQ(CompanyEntryText(reader_.ReadCompany(Path("SemLinha.Nuvro"))), " CNPJ: ");
}

// The columns are positions in the query's text: in SELECT NomeFantasia, CPFCNPJ FROM TGerEmpresa,
// the second field starts at column 22 and the table at 35. Rewording the query moves them. The
// names come in capitals because the engine folds unquoted names.
TEST_F(CompanyReading, MissingTableOrColumnGivesTheClientsText) {
    EXPECT_EQ(MessageOf([&] { reader_.ReadCompany(Path("SemTabela.Nuvro")); }),
              "Dynamic SQL Error\nSQL error code = -204\nTable unknown\nTGEREMPRESA\n"
              "At line 1, column 35");
    EXPECT_EQ(MessageOf([&] { reader_.ReadCompany(Path("SemColuna.Nuvro")); }),
              "Dynamic SQL Error\nSQL error code = -206\nColumn unknown\nCPFCNPJ\n"
              "At line 1, column 22");
}

// One read succeeds first, so the password has been in use before the failures. Those then come at
// different stages: a file that does not exist, a query refused after the database was opened, and
// an empty path.
TEST_F(CompanyReading, ThePasswordNeverShows) {
    TCompanyReader reader(DefaultClientLibraryFileName, Credentials);
    reader.ReadCompany(Path("Cnpj.Nuvro"));
    // The suffix is added outside the call, as Path would make a database of that name.
    const std::string missing = Path("Cnpj.Nuvro") + ".gone";
    for (const std::string& path : {missing, Path("SemTabela.Nuvro"), std::string()}) {
        const std::string message = MessageOf([&] { reader.ReadCompany(path); });
        EXPECT_EQ(message.find(Credentials.DatabasePassword), std::string::npos) << message;
    }
}

// A data folder filled from one sample database: copies are as good as new files and much
// faster to make.
class OneByOneScan : public ::testing::Test {
protected:
    // The samples lie in a folder of their own, so a scan of data_ meets only what a test put
    // there.
    static void SetUpTestSuite() {
        samples_ = new TTemporaryFolder;
        test::MakeCompanyDatabase(Sample("Modelo"),
                                  {"--name", "Padaria Modelo", "--id", "12.345.678/0001-95"});
        test::MakeCompanyDatabase(Sample("Oficina"),
                                  {"--name", "Oficina do Bairro", "--id", "12345678909"});
    }
    static void TearDownTestSuite() {
        delete samples_;
        samples_ = nullptr;
    }
    static fs::path Sample(const std::string& name) { return samples_->Path() / (name + ".fdb"); }

    // Fails with an exception if name is already in the data folder, as copy_file does not
    // overwrite by default.
    void Copy(const std::string& sample, const std::string& name) {
        fs::copy_file(Sample(sample), data_.Path() / name);
    }

    struct TEntry {
        std::string Text;
        TEmpresa Company;
    };
    // Filled while the scan runs, so the entries reported before a failure are still here after
    // Scan throws. A second Scan in the same test adds to them.
    std::vector<TEntry> entries_;

    // Lets the scan's exception through, for the tests to catch with MessageOf.
    void Scan() {
        ScanCompanies(
            data_.WithSeparator(),
            [&](const std::string& path) { return reader_.ReadCompany(path); },
            [&](std::string text, TEmpresa company) {
                entries_.push_back({std::move(text), std::move(company)});
            });
    }
    // Compares entries by path because copies of one sample have the same name and identifier.
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const TEntry& entry : entries_) {
            paths.push_back(entry.Company.Banco);
        }
        return paths;
    }

    TTemporaryFolder data_;
    TCompanyReader reader_{DefaultClientLibraryFileName, Credentials};

private:
    static inline TTemporaryFolder* samples_ = nullptr;
};

// The client would take "servidor" for a server and try the network (the test "NoNetworkForNames"
// runs this one under strace to see that nothing of the kind happens).
TEST_F(OneByOneScan, NameWithAColonIsRefusedAsNoLocalFile) {
    // A colon is an ordinary character in a Linux file name, so the copy succeeds and the refusal
    // has to come from the scan.
    Copy("Modelo", "servidor:Loja.Nuvro");
    const std::string path = data_.WithSeparator() + "servidor:Loja.Nuvro";
    EXPECT_EQ(MessageOf([&] { Scan(); }),
              "Cannot open the database file " + path +
                  " as a local file: the Firebird client takes the text before \":\" for the "
                  "name of a server");
    EXPECT_TRUE(entries_.empty());
}

TEST_F(OneByOneScan, MissingOrEmptyFolderGivesNothing) {
    ScanCompanies(
        data_.WithSeparator() + "Ausente/",
        [&](const std::string& path) { return reader_.ReadCompany(path); },
        [&](std::string, TEmpresa) { ADD_FAILURE(); });
    // This time the folder exists and has nothing in it.
    Scan();
    EXPECT_TRUE(entries_.empty());
}

TEST_F(OneByOneScan, EveryMatchingEntryInTheSystemsOrderWhateverItsCase) {
    Copy("Modelo", "Loja.Nuvro");
    Copy("Modelo", "LOJA2.NUVRO");
    Copy("Oficina", ".Oculta.nuvro");
    Copy("Modelo", "Loja.Nuvro.bak");
    Copy("Modelo", "Loja.fdb");
    std::ofstream(data_.Path() / "notas.txt") << "not a company";
    Scan();

    // The expected order is taken from the folder's own listing, since a file system need not list
    // names alphabetically or in the order they were made.
    std::vector<std::string> expected;
    for (const std::string& name : test::ListedNames(data_.Path())) {
        if (name.ends_with(".Nuvro") || name.ends_with(".NUVRO") || name.ends_with(".nuvro")) {
            expected.push_back(data_.WithSeparator() + name);
        }
    }
    // Pins the count to the three names that match, so the comparison below cannot pass with two
    // lists that are both short.
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(Paths(), expected);
}

TEST_F(OneByOneScan, TwoFilesOfOneCompanyGiveTwoEntries) {
    Copy("Oficina", "A.Nuvro");
    Copy("Oficina", "B.Nuvro");
    Scan();
    ASSERT_EQ(entries_.size(), 2u);
    EXPECT_EQ(entries_[0].Text, "Oficina do Bairro CNPJ: 123.456.789-09");
    EXPECT_EQ(entries_[1].Text, entries_[0].Text);
    // Only the path tells the two entries apart.
    EXPECT_NE(entries_[0].Company.Banco, entries_[1].Company.Banco);
}

TEST_F(OneByOneScan, FailureOfTheThirdOfFiveKeepsTheTwoBeforeAndStops) {
    for (const char* name : {"1.Nuvro", "2.Nuvro", "3.Nuvro", "4.Nuvro", "5.Nuvro"}) {
        Copy("Modelo", name);
    }
    // The third file is the third listed, which need not be 3.Nuvro.
    const std::vector<std::string> listed = test::ListedNames(data_.Path());
    const fs::path third = data_.Path() / listed[2];
    // Overwriting the contents in place keeps the name in the folder, so the listing taken above
    // still gives the scan's order. The fourth and fifth files stay readable, so their absence
    // from the entries shows that the scan stopped.
    std::ofstream(third, std::ios::trunc) << std::string(8192, 'x');

    const std::string message = MessageOf([&] { Scan(); });
    EXPECT_NE(message.find(third.string()), std::string::npos) << message;
    EXPECT_EQ(Paths(), (std::vector<std::string>{data_.WithSeparator() + listed[0],
                                                 data_.WithSeparator() + listed[1]}));
}

// The engine opens a database file for writing; a read-only one is taken by the scan and
// refused by the client, and that refusal is the scan's error.
TEST_F(OneByOneScan, ReadOnlyFileIsTakenAndTheClientsRefusalStopsTheScan) {
    Copy("Oficina", "SomenteLeitura.Nuvro");
    // By default this replaces the whole mode, so the owner's write permission goes too.
    fs::permissions(data_.Path() / "SomenteLeitura.Nuvro",
                    fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(MessageOf([&] { Scan(); }), "no permission for read-write access to database " +
                                              data_.WithSeparator() + "SomenteLeitura.Nuvro");
}

TEST_F(OneByOneScan, FolderWithAMatchingNameIsTakenAndItsErrorStopsTheScan) {
    // The scan picks entries by name without leaving out folders, so this one reaches the reader
    // and fails there.
    fs::create_directory(data_.Path() / "Pasta.Nuvro");
    const std::string message = MessageOf([&] { Scan(); });
    EXPECT_NE(message.find("Pasta.Nuvro"), std::string::npos) << message;
    EXPECT_TRUE(entries_.empty());
}

} // namespace
} // namespace nuvro
