// Preloaded (LD_PRELOAD) into a Qt Widgets program for the start-up benchmark: ends the process
// right after its first frame has been painted and handed to the window system, so that the
// process's wall time is its time to the first painted frame, and reports the peak memory up to
// then. The program itself is unchanged.

#include "peak_memory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The program's children (the launcher's company readers) inherit its environment: left there,
// this library would be preloaded into them too, and Qt with it, making them bigger and slower
// to start than they are. The loader has already read the variable for this process.
[[gnu::constructor]] void KeepOutOfChildren() {
    unsetenv("LD_PRELOAD");
}

class TExitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_ || event->type() != QEvent::Paint || !watched->isWidgetType()) {
            return false;
        }
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        const QByteArray className = window->metaObject()->className();
        if (!painted_.insert(className).second) {
            return false;
        }
        // Every window's first frame is noted with its time on CLOCK_MONOTONIC; the program
        // ends at the first frame of the window named by NUVRO_BENCH_EXIT_ON (any window
        // when unset).
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "paint: %s at %lld\n", className.constData(),
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        const char* exitOn = std::getenv("NUVRO_BENCH_EXIT_ON");
        if (exitOn != nullptr && className != exitOn) {
            return false;
        }
        done_ = true;
        const QByteArray what = className + " \"" + window->windowTitle().toUtf8() + "\"";
        // Queued: it runs once the whole frame this paint belongs to has been flushed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [what] {
                std::fprintf(stderr, "first paint: %s\n", what.constData());
                ReportPeakMemory();
                // The launcher's own processor time, apart from its readers': what it takes
                // from them on a machine with as many readers as cores.
                // And that of the readers it has ended and reaped by now.
                for (const auto& [who, name] : {std::pair{RUSAGE_SELF, "SelfCPU"},
                                                std::pair{RUSAGE_CHILDREN, "ChildrenCPU"}}) {
                    rusage usage{};
                    getrusage(who, &usage);
                    std::fprintf(stderr, "%s: %ld ms\n", name,
                                 (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L);
                }
                std::fflush(stderr);
                _exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool done_ = false;
    std::set<QByteArray> painted_;
};

void InstallFirstPaintExit() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new TExitAfterFirstPaint(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintExit)
