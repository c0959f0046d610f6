// The reading of the companies at start: files that crash or hang the engine are reported like
// any broken file and the screen stays usable; the progress window shows for a slow reading
// only, names the slow file, is gone before anything else shows, and closing it ends it all.

#include "program_title.h"
#include "progress_window.h"
#include "reader_end_request.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

void ExpectReadersStartedAndGone(const std::vector<long>& ids) {
    EXPECT_FALSE(ids.empty());
    ExpectNoReaderLeft(ids);
}

// Where name lands in the folder's order, among the samples.
std::size_t ListedPosition(const fs::path& folder, const std::string& name) {
    const auto names = ListedNames(folder);
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

class StartupReading : public TWindowTest {};

// The time limit of a reading where one file hangs for good: far longer than any sound read
// takes on a machine loaded with other builds and tests, under the sanitizers; only the hanging
// file reaches it.
constexpr std::chrono::seconds HangLimit(30);

TEST_F(StartupReading, LinksInALoopAreReportedLikeACrash) {
    fs::create_symlink("b.Nuvro", dataFolder_.Path() / "a.Nuvro");
    fs::create_symlink("a.Nuvro", dataFolder_.Path() / "b.Nuvro");
    AddSamples({"PadariaModelo.Nuvro"});
    const std::size_t a = ListedPosition(dataFolder_.Path(), "a.Nuvro");
    const std::size_t b = ListedPosition(dataFolder_.Path(), "b.Nuvro");
    const std::string first = a < b ? "a.Nuvro" : "b.Nuvro";

    ShowWindow();

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Box.Text.toStdString(),
              "The database engine stopped while reading " + DataFolder() + first + " (signal " +
                  std::to_string(NUVRO_READER_CRASH_SIGNAL) + ")");
    EXPECT_EQ(static_cast<std::size_t>(List().count()), std::min(a, b));
    EXPECT_EQ(List().SelectedIndex(), -1);
    ExpectReadersStartedAndGone(readerIds_);
}

TEST_F(StartupReading, ADamagedPageThatCrashesTheEngineIsReportedAndTheScreenStaysUsable) {
    AddSamples(SampleNames());
    AddHostileDatabase("Danificada.Nuvro", "damaged");
    const std::size_t before = ListedPosition(dataFolder_.Path(), "Danificada.Nuvro");

    ShowWindow();

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Box.Text.toStdString(),
              "The database engine stopped while reading " + DataFolder() +
                  "Danificada.Nuvro (signal " + std::to_string(NUVRO_READER_CRASH_SIGNAL) + ")");
    EXPECT_EQ(static_cast<std::size_t>(List().count()), before);
    EXPECT_EQ(List().SelectedIndex(), -1);
    EXPECT_TRUE(window_->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), &List());
    ExpectReadersStartedAndGone(readerIds_);
}

TEST_F(StartupReading, ASlowFileIsNamedInTheProgressWindowWhichIsGoneBeforeTheErrorBox) {
    AddSamples(SampleNames());
    AddHostileDatabase("Infinita.Nuvro", "endless");
    const std::size_t before = ListedPosition(dataFolder_.Path(), "Infinita.Nuvro");
    scanSettings_.AnswerLimit = HangLimit;
    progressTiming_.SlowFile = std::chrono::milliseconds(1500);
    // Guarded: the window goes when the reading ends, while the watch may still tick.
    QPointer<TProgressWindow> progress;
    bool appeared = false;
    QString slowFile;
    QString count;
    QTimer watch;
    onProgressShown_ = [&](TProgressWindow& window) {
        progress = &window;
        appeared = true;
        EXPECT_TRUE(window.isVisible());
        // The program's taskbar entry while it reads: a plain window with the program title
        // and icon; "Nuvro" is the connection screen's caption alone.
        EXPECT_EQ(window.windowType(), Qt::Window);
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window.windowTitle(), ProgramTitle(QCoreApplication::applicationFilePath()));
        EXPECT_NE(window.windowTitle(), QStringLiteral("Nuvro"));
        EXPECT_EQ(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        EXPECT_FALSE(window.windowIcon().isNull());
        EXPECT_FALSE(window.Logo->pixmap().isNull());
        EXPECT_EQ(window.Heading->text(), QStringLiteral("Lendo empresas…"));
        const QRect display = QGuiApplication::primaryScreen()->geometry();
        EXPECT_NEAR(window.geometry().center().x(), display.center().x(), 2);
        EXPECT_NEAR(window.geometry().center().y(), display.center().y(), 2);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (progress && !progress->SlowFile->text().isEmpty()) {
                slowFile = progress->SlowFile->text();
                count = progress->Count->text();
            }
        });
        watch.start(50);
    };

    ShowWindow();

    watch.stop();
    ASSERT_TRUE(appeared);
    EXPECT_TRUE(progress.isNull());
    EXPECT_EQ(slowFile.toStdString(), DataFolder() + "Infinita.Nuvro");
    EXPECT_TRUE(count.endsWith(QStringLiteral(" de %1").arg(SampleNames().size() + 1)))
        << count.toStdString();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Box.Text.toStdString(), "No answer from " + DataFolder() +
                                                    "Infinita.Nuvro after " +
                                                    std::to_string(HangLimit.count()) + " s.");
    EXPECT_FALSE(boxes_[0].ProgressWindowVisible);
    EXPECT_FALSE(boxes_[0].WindowExposed);
    EXPECT_EQ(static_cast<std::size_t>(List().count()), before);
    EXPECT_EQ(List().SelectedIndex(), -1);
    EXPECT_TRUE(window_->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), &List());
    ExpectReadersStartedAndGone(readerIds_);
}

TEST_F(StartupReading, TheProgressWindowNeverShowsWhenTheReadingIsQuick) {
    AddSamples(SampleNames());
    bool shown = false;
    onProgressShown_ = [&](TProgressWindow&) { shown = true; };
    // Longer than reading a few sound files takes on a loaded machine, under the sanitizers.
    progressTiming_.Delay = std::chrono::seconds(30);
    ShowWindow();
    EXPECT_FALSE(shown);
    EXPECT_EQ(List().count(), static_cast<int>(SampleNames().size()));
    EXPECT_EQ(List().SelectedIndex(), 0);
}

TEST_F(StartupReading, ClosingTheProgressWindowEndsTheReadersAndShowsNothing) {
    AddSamples(SampleNames());
    AddHostileDatabase("Infinita.Nuvro", "endless");
    AddStubProgram();
    onProgressShown_ = [](TProgressWindow& window) {
        QTimer::singleShot(200, &window, [&window] { window.close(); });
    };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadCompanies().has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(boxes_.empty());
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->isVisible()) << widget->objectName().toStdString();
    }
    // The reader inside the endless read is asked to end and cannot end inside the engine: it
    // ends at its own bound, the others at once.
    EXPECT_FALSE(readerIds_.empty());
    ExpectReadersGoneWithin(readerIds_, EndRequestBound + std::chrono::seconds(15));
    EXPECT_FALSE(StubStarted());
}

// The reading waits in the event loop for its readers: a stop requested while the only reader is
// inside a read that never ends, and nothing else is due, must end it all the same.
TEST_F(StartupReading, AStopRequestedWhileEveryReaderIsStuckEndsTheReadersAndShowsNothing) {
    AddHostileDatabase("Infinita.Nuvro", "endless");
    AddStubProgram();
    scanSettings_.ReaderCount = 1;
    progressTiming_.Delay = std::chrono::hours(1);
    bool requested = false;
    // Requested from the event loop, as a request from outside comes.
    QTimer::singleShot(0, [&requested] { requested = true; });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadCompanies([&requested] { return requested; }).has_value());
    EXPECT_TRUE(requested);
    EXPECT_LT(std::chrono::steady_clock::now() - started, HangLimit);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(readerIds_.size(), 1u);
    ExpectReadersGoneWithin(readerIds_, EndRequestBound + std::chrono::seconds(15));
    EXPECT_FALSE(StubStarted());
}

TEST(ProgressWindow, CountsWhatWasReadOfAll) {
    TProgressWindow window;
    window.ShowCount(37, 1000);
    EXPECT_EQ(window.Count->text(), QStringLiteral("37 de 1000"));
    EXPECT_EQ(window.Bar->maximum(), 1000);
    EXPECT_EQ(window.Bar->value(), 37);
}

} // namespace
} // namespace nuvro::test
