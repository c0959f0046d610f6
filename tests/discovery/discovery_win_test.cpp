// The Windows side of company discovery: the folder search, the scan, and the client
// library's name.
#include "company_reader.h"
#include "database_error.h"
#include "error_message.h"
#include "files.h"
#include "folder_search.h"
#include "one_by_one_scan.h"
#include "temporary_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder and sees no entries left by another.
class DiscoveryFolder : public testing::Test {
protected:
    std::string Folder() const { return folder_.WithSeparator(); }
    fs::path Touch(const std::string& name, const std::string& text = "x") const {
        nuvro::test::WriteFile(folder_.Path() / name, text);
        return folder_.Path() / name;
    }
    std::vector<std::string> Found() const {
        std::vector<std::string> names;
        nuvro::SearchCompanyFiles(Folder(),
                                  [&](const std::string& name) { names.push_back(name); });
        // Sorting makes the comparison independent of the order in which the search reports
        // entries. It goes by byte value, so capitals come before small letters.
        std::sort(names.begin(), names.end());
        return names;
    }

    nuvro::test::TTemporaryFolder folder_;
};

TEST_F(DiscoveryFolder, SearchTakesEveryKindOfEntryWhateverTheCaseOfItsName) {
    Touch("Loja.Nuvro");
    Touch("MATRIZ.NUVRO");
    // On Windows a path's c_str() is wide, which is what the W call takes. Hidden and system
    // entries must still be found.
    SetFileAttributesW(Touch("Oculta.nuvro").c_str(),
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesW(Touch("Somente.Nuvro").c_str(), FILE_ATTRIBUTE_READONLY);
    // A folder whose name matches counts as well: the search goes by name, not by kind of entry.
    fs::create_directory(folder_.Path() / "Pasta.Nuvro");
    Touch("Loja.Nuvro.bak");
    Touch("Loja.fdb");
    EXPECT_EQ(Found(), (std::vector<std::string>{"Loja.Nuvro", "MATRIZ.NUVRO", "Oculta.nuvro",
                                                 "Pasta.Nuvro", "Somente.Nuvro"}));
}

TEST_F(DiscoveryFolder, SearchOfAMissingFolderFindsNothing) {
    std::vector<std::string> names;
    // Dados is never created; the search must return normally without calling back.
    nuvro::SearchCompanyFiles(Folder() + "Dados\\",
                              [&](const std::string& name) { names.push_back(name); });
    EXPECT_TRUE(names.empty());
}

TEST_F(DiscoveryFolder, NamesComeAsUtf8WhateverTheCodePage) {
    nuvro::test::WriteFile(folder_.Path() / L"S\u00e3o Jo\u00e3o.Nuvro", "x");
    EXPECT_EQ(Found(), (std::vector<std::string>{"S\xC3\xA3o Jo\xC3\xA3o.Nuvro"}));
}

TEST_F(DiscoveryFolder, ScanHandsEachEntryAndItsRecordToTheSink) {
    Touch("A.Nuvro");
    std::vector<std::string> texts;
    // The first callback stands in for reading a database, so a one-byte file is enough. It
    // returns the path it was given in the record, which lets the sink check that folder and name
    // were joined correctly.
    nuvro::ScanCompanies(
        Folder(),
        [](const std::string& path) {
            return nuvro::TEmpresa{"Loja", "", path};
        },
        [&](std::string text, nuvro::TEmpresa company) {
            texts.push_back(text);
            EXPECT_EQ(company.Banco, Folder() + "A.Nuvro");
        });
    // This also proves that the sink ran exactly once; without it, the check inside the sink could
    // be skipped unnoticed. The empty second field leaves the text ending in a space.
    EXPECT_EQ(texts, std::vector<std::string>{"Loja CNPJ: "});
}

TEST_F(DiscoveryFolder, MissingClientLibraryIsNamedExactly) {
    // The file exists but holds only "x", so the expected message requires the library load to
    // fail before the contents matter. The test therefore needs a machine where fbclient.dll
    // cannot be loaded.
    const fs::path database = Touch("Loja.Nuvro");
    nuvro::TCompanyReader reader("fbclient.dll", nuvro::TCredentials{});
    EXPECT_EQ(nuvro::test::MessageOf<nuvro::EDatabaseError>(
                  [&] { reader.ReadCompany(database.string()); }),
              "Unable to Load fbclient.dll");
}

} // namespace
