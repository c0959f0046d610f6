#pragma once
// A connection screen under test: real company databases in a data folder of its own, a stub
// business application in a program folder of its own, and every error box recorded.

#include "company_database.h"
#include "stub_program.h"
#include "tela_conexao.h"
#include "temporary_folder.h"

#include <QPoint>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nuvro::test {

// One error box as the window showed it, and whether the screen was on the screen then.
struct TRecordedBox {
    TShownErrorBox Box;
    bool WindowExposed = false;
};

// Makes the sample company databases in folder, replacing earlier ones; false on failure.
bool MakeSampleDatabases(const std::filesystem::path& folder);

class TWindowTest : public ::testing::Test {
protected:
    // The sample databases, made once for every test and copied into each test's data folder.
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static const std::vector<std::string>& SampleNames();

    void SetUp() override;
    void TearDown() override;

    // Copies the named samples into the data folder.
    void AddSamples(const std::vector<std::string>& names);
    // A file that ends in ".Nuvro" but is no database.
    void AddBrokenDatabase(const std::string& name);
    // The stub "Nuvro.exe" in the program folder.
    void AddStubProgram();

    // Creates the screen and shows it as the program does; waits until it is active.
    void ShowWindow();

    TListBox& List() { return *window_->LBEmpresas; }
    QPoint EntryCentre(int index);
    // The stub's run, once it appears (nullopt when it does not within a few seconds).
    std::optional<TStubRun> StubRun();
    bool StubStarted() const;
    std::string DataFolder() const { return dataFolder_.WithSeparator(); }
    std::string ProgramFolder() const { return programFolder_.WithSeparator(); }
    void WaitMilliseconds(int milliseconds) { now_ += std::chrono::milliseconds(milliseconds); }

    static TErrorBox& ErrorBox();

    TTemporaryFolder dataFolder_;
    TTemporaryFolder programFolder_;
    std::filesystem::path stubRecord_;
    TCompanyReader reader_{"libfbclient.so.2", [] { return TCredentials{"SYSDBA", "masterkey"}; }};
    std::chrono::steady_clock::time_point now_{};
    std::unique_ptr<TTelaConexao> window_;
    std::vector<TRecordedBox> boxes_;

private:
    static std::unique_ptr<TTemporaryFolder> samples_;
    static std::filesystem::path samplesFolder_;
};

} // namespace nuvro::test
