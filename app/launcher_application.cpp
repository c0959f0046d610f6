#include "launcher_application.h"

#include "program_title.h"
#include "window_roles.h"

#include <QIcon>

namespace nuvro {

namespace {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        icon.addFile(QStringLiteral(":/pictures/icon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace

TLauncherApplication::TLauncherApplication(int& argc, char** argv)
    : QApplication(argc, argv), errorBox_(ProgramTitle(applicationFilePath())) {
    setWindowIcon(ProgramIcon());
    // The connection screen posts the quit itself when it closes. Leaving it to the last
    // window closing would also end the program when an error box closes while the screen is
    // not (or no longer) visible.
    setQuitOnLastWindowClosed(false);
    ReportOwnWindowsAsWindows();
}

bool TLauncherApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = true;
    errorBox_.ReportErrorsOf([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace nuvro
