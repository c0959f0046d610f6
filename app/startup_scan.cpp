#include "startup_scan.h"

#include "progress_window.h"
#include "scan_events.h"
#include "startup_show.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <optional>

namespace nuvro {

namespace {

// The count and the slow file are brought up to date at most this often: every repaint is
// processor time taken from the readers, and ten a second look as smooth as one per answer.
constexpr std::chrono::milliseconds RefreshInterval(100);

} // namespace

TStartupReading ReadCompaniesShowingProgress(TCompanyScan& scan,
                                             std::chrono::steady_clock::time_point started,
                                             const std::function<bool()>& stopRequested,
                                             TProgressTiming timing,
                                             const std::function<void(TProgressWindow&)>& shown) {
    // Runs until the outcome is settled and the readers have ended between two reads, or until
    // the progress window is closed or a stop is requested; the windows keep painting all along.
    QEventLoop loop;
    std::optional<TScanEvents> events(std::in_place, scan, [&loop] { loop.quit(); });
    bool stopped = false;
    const auto stop = [&] {
        stopped = true;
        loop.quit();
    };
    // A stop request is taken by a handler of the event loop that knows nothing of the reading:
    // it is looked at each time the loop has handled its events.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &loop, [&] {
                         if (stopRequested()) {
                             stop();
                         }
                     });

    std::unique_ptr<TProgressWindow> progress;
    QTimer refresh;
    refresh.setTimerType(Qt::PreciseTimer);
    const auto showProgress = [&] {
        progress->ShowCount(scan.Answered(), scan.Total());
        // A file another program has open is named as soon as the reader waits for it.
        const auto slowest = scan.SlowestRead();
        const bool named = slowest && (slowest->Held || slowest->Time >= timing.SlowFile);
        progress->ShowSlowFile(named ? slowest->Path : std::string(), named && slowest->Held);
    };
    QObject::connect(&refresh, &QTimer::timeout, showProgress);
    QTimer delay;
    delay.setSingleShot(true);
    delay.setTimerType(Qt::PreciseTimer);
    QObject::connect(&delay, &QTimer::timeout, [&] {
        // Its timeout may come in the same round of events as the end.
        if (events->Ended() || stopped) {
            return;
        }
        progress = std::make_unique<TProgressWindow>();
        progress->OnClose = stop;
        progress->ShowCount(scan.Answered(), scan.Total());
        ShowProgressAtStartup(*progress);
        if (shown) {
            shown(*progress);
        }
        showProgress();
        refresh.start(RefreshInterval);
    });

    if (!events->Ended() && !stopRequested()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            started + timing.Delay - std::chrono::steady_clock::now());
        delay.start(std::max(left, std::chrono::milliseconds(0)));
        loop.exec();
    }
    refresh.stop();
    delay.stop();
    if (stopped || !events->Ended()) {
        // Closed or stopped. The readers' outputs are no longer watched once they are ended.
        events.reset();
        scan.EndReaders();
        return {};
    }
    events->RethrowError();
    const bool onScreen = progress && progress->isVisible() && !progress->isMinimized();
    // Gone before the error box or the connection screen appears.
    progress.reset();
    return {scan.TakeOutcome(), onScreen};
}

} // namespace nuvro
