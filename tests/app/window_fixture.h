#pragma once
// A connection screen under test: real company databases in a data folder of its own, a stub
// business application in a program folder of its own, and every error box recorded.

#include "company_database.h"
#include "private_engine_locks.h"
#include "recorded_reader.h"
#include "startup_scan.h"
#include "stub_program.h"
#include "tela_conexao.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <QPoint>
#include <chrono>
#include <filesystem>
#include <functional>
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
    bool ProgressWindowVisible = false;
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
    // A hostile database: "endless", whose connect never ends.
    void AddHostileDatabase(const std::string& name, const std::string& kind);
    // The stub "Nuvro.exe" in the program folder.
    void AddStubProgram();

    // Reads the data folder with the company readers as the program does, then creates the
    // screen and shows it; waits until it is active.
    void ShowWindow();
    // The readers' part of ShowWindow: nothing when the progress window was closed.
    std::optional<TScanOutcome> ReadCompanies(const std::function<bool()>& stopRequested = {});

    TListBox& List() { return *window_->LBEmpresas; }
    QPoint EntryCentre(int index);
    // The stub's run, once it appears (nullopt when it does not within a few seconds).
    std::optional<TStubRun> StubRun();
    bool StubStarted() const;
    std::string DataFolder() const { return dataFolder_.WithSeparator(); }
    std::string ProgramFolder() const { return programFolder_.WithSeparator(); }
    void WaitMilliseconds(int milliseconds) { now_ += std::chrono::milliseconds(milliseconds); }

    static TErrorBox& ErrorBox();

    // First, so that every engine of the test uses it.
    TPrivateEngineLocks engineLocks_;
    TTemporaryFolder dataFolder_;
    TTemporaryFolder programFolder_;
    std::filesystem::path stubRecord_;
    TRecordedReader recordedReader_{NUVRO_COMPANY_READER};
    TScanSettings scanSettings_{recordedReader_.Program(), DefaultReaderCount(),
                                [] { return TestAccount; }};
    TProgressTiming progressTiming_;
    // Called once the progress window is on the screen.
    std::function<void(TProgressWindow&)> onProgressShown_;
    std::vector<long> readerIds_;
    std::chrono::steady_clock::time_point now_{};
    std::unique_ptr<TTelaConexao> window_;
    std::vector<TRecordedBox> boxes_;

private:
    static std::unique_ptr<TTemporaryFolder> samples_;
    static std::filesystem::path samplesFolder_;
};

} // namespace nuvro::test
