#include "window_fixture.h"

#include "files.h"
#include "folder_search.h"
#include "launcher_application.h"
#include "startup_show.h"

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace nuvro::test {

namespace fs = std::filesystem;

std::unique_ptr<TTemporaryFolder> TWindowTest::samples_;
fs::path TWindowTest::samplesFolder_;

namespace {

struct TSample {
    std::string File;
    std::vector<std::string> Options;
};

const std::vector<TSample> Samples = {
    {"PadariaModelo.Nuvro", {"--name", "Padaria Modelo", "--id", "12.345.678/0001-95"}},
    {"OficinaDoBairro.Nuvro", {"--name", "Oficina do Bairro", "--id", "123.456.789-09"}},
    {"AguaViva.Nuvro", {"--name", "Água Viva", "--id", "11222333000181", "--charset", "UTF8"}},
    {"PaoDeAcucar.Nuvro", {"--name", "Pão de Açúcar", "--id", "45987321000110"}},
};

} // namespace

bool MakeSampleDatabases(const fs::path& folder) {
    fs::create_directories(folder);
    fs::remove(folder / "complete");
    for (const TSample& sample : Samples) {
        std::vector<std::string> options = sample.Options;
        options.push_back("--force");
        MakeCompanyDatabase(folder / sample.File, options);
        if (!fs::exists(folder / sample.File)) {
            return false;
        }
    }
    for (const std::string kind : {"endless-read", "damaged-page"}) {
        const std::string file = kind.substr(0, kind.find('-')) + ".bin";
        if (!MakeHostileDatabase(kind, folder / file)) {
            return false;
        }
    }
    WriteFile(folder / "complete");
    return true;
}

void TWindowTest::SetUpTestSuite() {
    // Made once per test run by the test that sets up the window tests; when these tests run
    // on their own, made here for this process alone.
    const fs::path shared = NUVRO_WINDOW_SAMPLES;
    if (fs::exists(shared / "complete")) {
        samplesFolder_ = shared;
        return;
    }
    samples_ = std::make_unique<TTemporaryFolder>();
    samplesFolder_ = samples_->Path();
    MakeSampleDatabases(samplesFolder_);
}

void TWindowTest::TearDownTestSuite() {
    samples_.reset();
}

const std::vector<std::string>& TWindowTest::SampleNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const TSample& sample : Samples) {
            all.push_back(sample.File);
        }
        return all;
    }();
    return names;
}

TErrorBox& TWindowTest::ErrorBox() {
    return static_cast<TLauncherApplication*>(QCoreApplication::instance())->ErrorBox();
}

void TWindowTest::SetUp() {
    stubRecord_ = programFolder_.Path() / "stub-run.txt";
    ErrorBox().RecordInstead([this](const TShownErrorBox& box) {
        const QWindow* handle = window_ ? window_->windowHandle() : nullptr;
        bool progressVisible = false;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            progressVisible |= widget->objectName() == "ProgressWindow" && widget->isVisible();
        }
        boxes_.push_back({box, handle != nullptr && handle->isExposed(), progressVisible});
    });
}

void TWindowTest::TearDown() {
    window_.reset();
    // Takes the posted quit requests of closed screens while no event loop runs (they do
    // nothing then), so none ends a later test's loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ErrorBox().RecordInstead({});
    // Reaps the stub runs.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void TWindowTest::AddSamples(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        fs::copy_file(samplesFolder_ / name, dataFolder_.Path() / name);
    }
}

void TWindowTest::AddBrokenDatabase(const std::string& name) {
    WriteFile(dataFolder_.Path() / name, "This is no Firebird database.\n");
}

void TWindowTest::AddHostileDatabase(const std::string& name, const std::string& kind) {
    fs::copy_file(samplesFolder_ / (kind + ".bin"), dataFolder_.Path() / name);
}

void TWindowTest::AddStubProgram() {
    WriteStubProgram(programFolder_.Path() / "Nuvro.exe", stubRecord_);
}

std::optional<TScanOutcome> TWindowTest::ReadCompanies(const std::function<bool()>& stopRequested) {
    const auto started = std::chrono::steady_clock::now();
    const std::size_t before = recordedReader_.StartedIds().size();
    std::optional<TScanOutcome> outcome;
    {
        TCompanyScan scan(scanSettings_, CompanyFilePaths(DataFolder()));
        outcome = ReadCompaniesShowingProgress(
                      scan, started, stopRequested ? stopRequested : [] { return false; },
                      progressTiming_, onProgressShown_)
                      .Outcome;
    }
    const std::vector<long> ids = recordedReader_.StartedIds();
    readerIds_.assign(ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end());
    return outcome;
}

void TWindowTest::ShowWindow() {
    auto companies = ReadCompanies();
    ASSERT_TRUE(companies.has_value());
    window_ = std::make_unique<TTelaConexao>(std::move(*companies), ProgramFolder(), ErrorBox(),
                                             [this] { return now_; });
    ShowAtStartup(*window_, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

QPoint TWindowTest::EntryCentre(int index) {
    return List().visualItemRect(List().item(index)).center();
}

std::optional<TStubRun> TWindowTest::StubRun() {
    // Only a start that never comes waits this long.
    return AwaitStubRun(stubRecord_, std::chrono::seconds(30));
}

bool TWindowTest::StubStarted() const {
    // The screen starts the program within the handler of the user's action, and the start
    // returns once the program runs as a child of this process: by now a start has either
    // recorded itself or is still running, whatever the machine's speed.
    return fs::exists(stubRecord_) || ChildRuns(programFolder_.Path() / "Nuvro.exe");
}

} // namespace nuvro::test
