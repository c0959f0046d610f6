// Which program is started for a company, from the files really present in a program folder.
#include "case_name.h"
#include "files.h"
#include "launch.h"
#include "temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using nuvro::ChooseLaunch;
using nuvro::CompanyKey;
using nuvro::TEmpresa;
using nuvro::TLaunchRequest;
using nuvro::test::TCaseName;
using nuvro::test::TTemporaryFolder;
using nuvro::test::WriteFile;

// The real presence test, with every path it was asked about.
struct TCountingPresence {
    // The paths in the order they were asked, repeats included, so a test can compare the exact
    // sequence of questions.
    std::vector<std::string> asked;

    // The returned function holds a pointer to this object, so the object must outlive it. Answers
    // come from the files on disk; only the recording is added.
    nuvro::TFilePresenceTest Test() {
        return [this](const std::string& path) {
            asked.push_back(path);
            return nuvro::FileIsPresent(path);
        };
    }
};

// Directory is there to show that a directory bearing the right name does not count as the file.
enum class TEntry { Missing, File, Directory };

// Missing needs no branch: nothing is created, and the test's folder starts empty.
void Make(const fs::path& path, TEntry entry) {
    if (entry == TEntry::File) {
        WriteFile(path);
    } else if (entry == TEntry::Directory) {
        fs::create_directory(path);
    }
}

enum class TForm { CompanyProgram, Config, Database };

struct TChoiceCase {
    const char* name;
    TEntry companyProgram;
    TEntry companySettings;
    TForm expected;
};

// GoogleTest finds this by its name and argument type, and then shows a failing case by its name
// instead of its raw bytes.
void PrintTo(const TChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class ChooseLaunchForms : public ::testing::TestWithParam<TChoiceCase> {};

// Lays out the files for one case, asks for the launch and checks the answer together with the
// questions that led to it.
TEST_P(ChooseLaunchForms, FollowsThePrecedenceAndAsksOnlyWhatItNeeds) {
    const TChoiceCase& c = GetParam();
    TTemporaryFolder folder;
    const std::string programFolder = folder.WithSeparator();
    const TEmpresa company{"Loja Centro", "12.345.678/0001-95", "/srv/Dados/Loja Centro.Nuvro"};
    // The key is the document number without its punctuation: 12.345.678/0001-95 becomes
    // 12345678000195.
    const std::string companyProgram = programFolder + "Nuvro_12345678000195.exe";
    const std::string companySettings = programFolder + "Nuvro_12345678000195.ini";
    Make(companyProgram, c.companyProgram);
    Make(companySettings, c.companySettings);
    // Present in every case, yet missing from all the expected lists of questions: the common
    // program is the fallback and is named without being looked for.
    WriteFile(programFolder + "Nuvro.exe");

    TCountingPresence presence;
    const TLaunchRequest request = ChooseLaunch(company, programFolder, presence.Test());

    EXPECT_EQ(request.WorkingDirectory, programFolder);
    switch (c.expected) {
    case TForm::CompanyProgram:
        EXPECT_EQ(request.ProgramPath, companyProgram);
        EXPECT_FALSE(request.Parameters.has_value());
        // Once the company's own program is found, the settings file must not be asked about, even
        // if it exists.
        EXPECT_EQ(presence.asked, std::vector<std::string>{companyProgram});
        break;
    case TForm::Config:
        EXPECT_EQ(request.ProgramPath, programFolder + "Nuvro.exe");
        // Parameters is optional, and comparing it with a string also fails when it holds no
        // value.
        EXPECT_EQ(request.Parameters, "/Config " + companySettings);
        EXPECT_EQ(presence.asked, (std::vector<std::string>{companyProgram, companySettings}));
        break;
    case TForm::Database:
        EXPECT_EQ(request.ProgramPath, programFolder + "Nuvro.exe");
        EXPECT_EQ(request.Parameters, "/Database /srv/Dados/Loja Centro.Nuvro");
        // The same two questions as for the settings form; here both were answered with no.
        EXPECT_EQ(presence.asked, (std::vector<std::string>{companyProgram, companySettings}));
        break;
    }
}

// All nine pairings of missing, file and directory for the two names. The company's program wins
// whenever it is a file, then the settings file, and the database form takes the remaining four.
INSTANTIATE_TEST_SUITE_P(
    FilesInTheProgramFolder, ChooseLaunchForms,
    ::testing::Values(
        TChoiceCase{"OnlyCompanyProgram", TEntry::File, TEntry::Missing, TForm::CompanyProgram},
        TChoiceCase{"BothFiles", TEntry::File, TEntry::File, TForm::CompanyProgram},
        TChoiceCase{"CompanyProgramAndSettingsDirectory", TEntry::File, TEntry::Directory,
                    TForm::CompanyProgram},
        TChoiceCase{"OnlySettingsFile", TEntry::Missing, TEntry::File, TForm::Config},
        TChoiceCase{"ProgramNamedDirectoryAndSettingsFile", TEntry::Directory, TEntry::File,
                    TForm::Config},
        TChoiceCase{"Neither", TEntry::Missing, TEntry::Missing, TForm::Database},
        TChoiceCase{"ProgramNamedDirectory", TEntry::Directory, TEntry::Missing, TForm::Database},
        TChoiceCase{"SettingsNamedDirectory", TEntry::Missing, TEntry::Directory, TForm::Database},
        TChoiceCase{"BothNamedDirectories", TEntry::Directory, TEntry::Directory, TForm::Database}),
    TCaseName{});

TEST(CompanyKey, IsTheDigitsOfTheDisplayForm) {
    EXPECT_EQ(CompanyKey({"", "123.456.789-09", ""}), "12345678909");
    EXPECT_EQ(CompanyKey({"", "12.345.678/0001-95", ""}), "12345678000195");
    EXPECT_EQ(CompanyKey({"", "12.345.678-0001-95", ""}), "12345678000195"); // other separator
    // A partly filled form: blanks are dropped like the punctuation, leaving 123.
    EXPECT_EQ(CompanyKey({"", "123.   .   -  ", ""}), "123");
    EXPECT_EQ(CompanyKey({"99999999999", "", ""}), ""); // the name plays no part
}

TEST(ChooseLaunch, CpfDisplayFormNamesTheCompanyFiles) {
    TTemporaryFolder folder;
    const std::string programFolder = folder.WithSeparator();
    WriteFile(programFolder + "Nuvro_12345678909.ini");

    // No presence test is passed here, so the default one looks at the disk.
    const TLaunchRequest request =
        ChooseLaunch({"Maria", "123.456.789-09", "/d/m.Nuvro"}, programFolder);

    EXPECT_EQ(request.ProgramPath, programFolder + "Nuvro.exe");
    EXPECT_EQ(request.Parameters, "/Config " + programFolder + "Nuvro_12345678909.ini");
}

// One company without a document number goes through all three forms, as files are added one at a
// time and each outranks what was there before.
TEST(ChooseLaunch, EmptyKeyStillNamesAndFindsTheCompanyFiles) {
    TTemporaryFolder folder;
    const std::string programFolder = folder.WithSeparator();
    const TEmpresa company{"Sem documento", "", "/d/x.Nuvro"};

    TCountingPresence presence;
    EXPECT_EQ(ChooseLaunch(company, programFolder, presence.Test()).Parameters,
              "/Database /d/x.Nuvro");
    // With an empty key nothing follows the underscore, and both names are still asked about.
    EXPECT_EQ(presence.asked, (std::vector<std::string>{programFolder + "Nuvro_.exe",
                                                        programFolder + "Nuvro_.ini"}));

    WriteFile(programFolder + "Nuvro_.ini");
    EXPECT_EQ(ChooseLaunch(company, programFolder).Parameters,
              "/Config " + programFolder + "Nuvro_.ini");

    WriteFile(programFolder + "Nuvro_.exe");
    const TLaunchRequest own = ChooseLaunch(company, programFolder);
    EXPECT_EQ(own.ProgramPath, programFolder + "Nuvro_.exe");
    EXPECT_FALSE(own.Parameters.has_value());
}

TEST(ChooseLaunch, MissingProgramFolderGivesTheDatabaseForm) {
    TTemporaryFolder folder;
    // This subfolder is not created, so neither company file can be found. The request still names
    // Nuvro.exe inside it, so the choice itself does not report a missing program.
    const std::string programFolder = (folder.Path() / "Windows").string() + "/";

    TCountingPresence presence;
    const TLaunchRequest request = ChooseLaunch({"Loja", "12.345.678/0001-95", "/d/Loja.Nuvro"},
                                                programFolder, presence.Test());

    EXPECT_EQ(request.ProgramPath, programFolder + "Nuvro.exe");
    EXPECT_EQ(request.Parameters, "/Database /d/Loja.Nuvro");
    EXPECT_EQ(request.WorkingDirectory, programFolder);
    EXPECT_EQ(presence.asked.size(), 2u);
}

TEST(ChooseLaunch, PathsArePassedOnAsTheyStand) {
    TTemporaryFolder folder;
    const std::string programFolder = folder.WithSeparator();
    // Leading blanks, quotes, shell characters and a trailing tab must all come through unchanged,
    // with no trimming, quoting or escaping.
    const std::string banco = "  /d/Loja \"Centro\" $(x); *.Nuvro\t";
    EXPECT_EQ(ChooseLaunch({"", "1", banco}, programFolder).Parameters, "/Database " + banco);
}

// On a file system that tells case apart, the names must match exactly.
TEST(ChooseLaunch, NamesAreMatchedAsTheFileSystemMatchesThem) {
    TTemporaryFolder folder;
    const std::string programFolder = folder.WithSeparator();
    WriteFile(programFolder + "nuvro_1.EXE");
    // Asks the file system itself whether it ignores case, instead of assuming it from the
    // platform.
    const bool caseBlind = fs::exists(programFolder + "Nuvro_1.exe");

    const TLaunchRequest request = ChooseLaunch({"", "1", "/d/a.Nuvro"}, programFolder);

    // If case is ignored, the file counts as the company's program, which runs without parameters.
    // Otherwise it is not found, and the database form brings its parameters.
    EXPECT_EQ(request.Parameters.has_value(), !caseBlind);
}

} // namespace
