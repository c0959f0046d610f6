// The Windows side of company discovery: the folder search, the client library's name, text
// decoding by code page, and the password protected for the machine.
#include "character_sets.h"
#include "company_reader.h"
#include "credentials.h"
#include "database_error.h"
#include "folder_search.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

class DiscoveryFolder : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("nuvro-discovery-" + std::to_string(GetCurrentProcessId()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string Folder() const { return folder_.string() + "\\"; }
    fs::path Touch(const std::string& name, const std::string& text = "x") const {
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return folder_ / name;
    }
    std::vector<std::string> Found() const {
        std::vector<std::string> names;
        nuvro::SearchCompanyFiles(Folder(),
                                  [&](const std::string& name) { names.push_back(name); });
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

TEST_F(DiscoveryFolder, SearchTakesEveryKindOfEntryWhateverTheCaseOfItsName) {
    Touch("Loja.Nuvro");
    Touch("MATRIZ.NUVRO");
    SetFileAttributesW(Touch("Oculta.nuvro").c_str(),
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesW(Touch("Somente.Nuvro").c_str(), FILE_ATTRIBUTE_READONLY);
    fs::create_directory(folder_ / "Pasta.Nuvro");
    Touch("Loja.Nuvro.bak");
    Touch("Loja.fdb");
    EXPECT_EQ(Found(), (std::vector<std::string>{"Loja.Nuvro", "MATRIZ.NUVRO", "Oculta.nuvro",
                                                 "Pasta.Nuvro", "Somente.Nuvro"}));
}

TEST_F(DiscoveryFolder, SearchOfAMissingFolderFindsNothing) {
    std::vector<std::string> names;
    nuvro::SearchCompanyFiles(Folder() + "Dados\\",
                              [&](const std::string& name) { names.push_back(name); });
    EXPECT_TRUE(names.empty());
}

TEST_F(DiscoveryFolder, NamesComeAsUtf8WhateverTheCodePage) {
    fs::path accented = folder_ / L"S\u00e3o Jo\u00e3o.Nuvro";
    std::ofstream(accented) << "x";
    EXPECT_EQ(Found(), (std::vector<std::string>{"S\xC3\xA3o Jo\xC3\xA3o.Nuvro"}));
}

TEST_F(DiscoveryFolder, ScanHandsEachEntryAndItsRecordToTheSink) {
    Touch("A.Nuvro");
    std::vector<std::string> texts;
    nuvro::ScanCompanies(
        Folder(),
        [](const std::string& path) {
            return nuvro::TEmpresa{"Loja", "", path};
        },
        [&](std::string text, nuvro::TEmpresa company) {
            texts.push_back(text);
            EXPECT_EQ(company.Banco, Folder() + "A.Nuvro");
        });
    EXPECT_EQ(texts, std::vector<std::string>{"Loja CNPJ: "});
}

TEST_F(DiscoveryFolder, MissingClientLibraryIsNamedExactly) {
    const fs::path database = Touch("Loja.Nuvro");
    nuvro::TCompanyReader reader("fbclient.dll", [] { return nuvro::TCredentials{}; });
    try {
        reader.ReadCompany(database.string());
        FAIL() << "the read went through without a client library";
    } catch (const nuvro::EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Unable to Load fbclient.dll");
    }
}

TEST(WindowsCharacterSets, SingleByteColumnsAreDecodedByTheirCodePage) {
    const auto win1252 = nuvro::CharacterSetById(53);
    ASSERT_TRUE(win1252.has_value());
    EXPECT_EQ(win1252->FirebirdName, "WIN1252");
    EXPECT_EQ(nuvro::DecodeToUtf8("Padaria S\xE3o Jo\xE3o", *win1252),
              "Padaria S\xC3\xA3o Jo\xC3\xA3o");
    const auto utf8 = nuvro::CharacterSetById(4);
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(nuvro::DecodeToUtf8("Caf\xC3\xA9", *utf8), "Caf\xC3\xA9");
}

TEST_F(DiscoveryFolder, PasswordIsStoredProtectedForTheMachineAndReadBack) {
    const std::string settings = Folder() + "Nuvro.ini";
    const std::string password = "segredoxy";
    nuvro::WriteCredentialsSettings(settings, std::string("operador"), password, "");

    std::ifstream in(settings, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    EXPECT_NE(text.find("operador"), std::string::npos) << text;

    const nuvro::TCredentials read = nuvro::LoadCredentialsSettingsFrom({settings});
    EXPECT_EQ(read.DatabaseUserName, "operador");
    EXPECT_EQ(read.DatabasePassword, password);
}

TEST_F(DiscoveryFolder, PasswordWrittenInTheClearIsRefusedWithoutShowingIt) {
    const fs::path settings = Touch("Nuvro.ini", "DatabasePassword=segredoxy\r\n");
    try {
        nuvro::LoadCredentialsSettingsFrom({settings.string()});
        FAIL() << "a clear password was taken";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.find("segredoxy"), std::string::npos) << message;
        EXPECT_NE(message.find(settings.string()), std::string::npos) << message;
    }
}

} // namespace
