#include "launcher_application.h"

#include "program_title.h"

#include <QIcon>
#include <exception>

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
}

bool TLauncherApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        errorBox_.Show(error.what());
    } catch (...) {
        errorBox_.Show("Unknown error");
    }
    return true;
}

} // namespace nuvro
