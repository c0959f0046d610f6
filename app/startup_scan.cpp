#include "startup_scan.h"

#include "progress_window.h"
#include "startup_show.h"

#include <QCoreApplication>
#include <memory>

namespace nuvro {

namespace {

// How long one wait for the readers may keep the window's events waiting.
constexpr std::chrono::milliseconds EventInterval(15);
// The count and the slow file are brought up to date at most this often: every repaint is
// processor time taken from the readers, and ten a second look as smooth as one per answer.
constexpr std::chrono::milliseconds RefreshInterval(100);

} // namespace

TStartupReading ReadCompaniesShowingProgress(TCompanyScan& scan,
                                             std::chrono::steady_clock::time_point started,
                                             const std::function<bool()>& stopRequested,
                                             TProgressTiming timing,
                                             const std::function<void(TProgressWindow&)>& shown) {
    std::unique_ptr<TProgressWindow> progress;
    std::chrono::steady_clock::time_point refreshed;
    bool closed = false;
    // Until the outcome is settled, and then until the readers have ended between two reads;
    // the progress window keeps painting all along.
    for (bool settled = false;;) {
        settled = settled || scan.Advance(EventInterval);
        if (settled && scan.ReadersEnded(EventInterval)) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!progress && now - started >= timing.Delay) {
            progress = std::make_unique<TProgressWindow>();
            progress->OnClose = [&closed] { closed = true; };
            progress->ShowCount(scan.Answered(), scan.Total());
            ShowProgressAtStartup(*progress);
            if (shown) {
                shown(*progress);
            }
        }
        if (progress && now - refreshed >= RefreshInterval) {
            refreshed = now;
            progress->ShowCount(scan.Answered(), scan.Total());
            // A file another program has open is named as soon as the reader waits for it.
            const auto slowest = scan.SlowestRead();
            const bool named = slowest && (slowest->Held || slowest->Time >= timing.SlowFile);
            progress->ShowSlowFile(named ? slowest->Path : std::string(), named && slowest->Held);
        }
        QCoreApplication::processEvents();
        if (closed || stopRequested()) {
            scan.EndReaders();
            return {};
        }
    }
    const bool onScreen = progress && progress->isVisible() && !progress->isMinimized();
    // Gone before the error box or the connection screen appears.
    progress.reset();
    return {scan.TakeOutcome(), onScreen};
}

} // namespace nuvro
