// Preloaded (LD_PRELOAD) into a Qt Widgets program for the start-up benchmark: ends the process
// right after its first frame has been painted and handed to the window system, so that the
// process's wall time is its time to the first painted frame, and reports the peak memory up to
// then. The program itself is unchanged.

#include "peak_memory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class TExitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            seen_ = true;
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            const QByteArray what = QByteArray(window->metaObject()->className()) + " \"" +
                                    window->windowTitle().toUtf8() + "\"";
            // Queued: it runs once the whole frame this paint belongs to has been flushed.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [what] {
                    std::fprintf(stderr, "first paint: %s\n", what.constData());
                    ReportPeakMemory();
                    std::fflush(stderr);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool seen_ = false;
};

void InstallFirstPaintExit() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new TExitAfterFirstPaint(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintExit)
