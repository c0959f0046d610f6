#pragma once
// The application object: program title, program icon, and the one place where errors that
// escape an event handler are caught and reported.

#include "error_box.h"

#include <QApplication>

namespace nuvro {

class TLauncherApplication : public QApplication {
    Q_OBJECT
public:
    TLauncherApplication(int& argc, char** argv);

    TErrorBox& ErrorBox() { return errorBox_; }

    // Delivers every event; an exception that escapes its handler is reported in the error
    // box here, so that none reaches the event loop, and processing goes on with the next event.
    // The screen's own handlers report their errors where they are called (the same way), so
    // that those never unwind through the toolkit's event delivery either.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    TErrorBox errorBox_;
};

} // namespace nuvro
