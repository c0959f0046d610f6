#include "program_title.h"
#include "progress_window.h"
#include "show_command_win.h"
#include "startup_show.h"
#include "tela_conexao.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <windows.h>

namespace nuvro {

namespace {

// The program's minimised taskbar entry while the screen has not been shown yet. The screen
// itself stays hidden: its first show (the scan, any error box, the centring) must all happen
// before it becomes visible, which a minimised screen being restored would already be.
class TTaskbarEntry : public QWidget, public QAbstractNativeEventFilter {
public:
    explicit TTaskbarEntry(TTelaConexao& screen) : QWidget(nullptr, Qt::Window), screen_(&screen) {
        setWindowTitle(ProgramTitle(QCoreApplication::applicationFilePath()));
        setFixedSize(screen.size());
        // Not Qt::WA_ShowWithoutActivating: Qt's Windows platform shows such a window with
        // SW_SHOWNOACTIVATE, restored, whatever its state. A window first shown minimised is
        // already shown without activation (SW_SHOWMINNOACTIVE).
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        const MSG* msg = static_cast<const MSG*>(message);
        // The taskbar restores a minimised window with this command. Taken here, the entry is
        // never restored onto the screen; the connection screen is shown in its place. (The
        // entry's own handle is only looked at, never made: this filter also sees the messages
        // of the entry's creation, and making the handle then would create it a second time.)
        if (type == "windows_generic_MSG" && msg->message == WM_SYSCOMMAND &&
            (msg->wParam & 0xFFF0) == SC_RESTORE &&
            msg->hwnd == reinterpret_cast<HWND>(internalWinId())) {
            // The event dispatcher hands the messages it takes from the queue (a posted
            // restore) to this filter with no result to fill.
            if (result != nullptr) {
                *result = 0;
            }
            ShowScreen();
            return true;
        }
        return false;
    }

protected:
    // A restore by other means (another program's ShowWindow) arrives as a state change. The
    // screen takes over once the restore is done: one that is still making the entry visible
    // would show it again after a hide here.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && isVisible() &&
            !(windowState() & Qt::WindowMinimized)) {
            QMetaObject::invokeMethod(this, &TTaskbarEntry::ShowScreen, Qt::QueuedConnection);
        }
    }

    // Closing the taskbar entry closes the program, as closing the screen would.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (screen_ != nullptr) {
            screen_->close();
        }
    }

private:
    void ShowScreen() {
        if (screen_ == nullptr || screen_->isVisible()) {
            return;
        }
        hide();
        screen_->show();
        screen_->activateWindow();
        deleteLater();
    }

    QPointer<TTelaConexao> screen_;
};

} // namespace

void ShowWithCommand(TTelaConexao& window, int showCommand) {
    if (showCommand == SW_SHOWMAXIMIZED) {
        window.AllowMaximised();
        window.showMaximized();
    } else if (showCommand == SW_SHOWMINNOACTIVE) {
        auto* entry = new TTaskbarEntry(window);
        // Goes with the screen when the program ends without a restore.
        QObject::connect(&window, &QObject::destroyed, entry, [entry] { delete entry; });
        entry->showMinimized();
    } else {
        window.show();
        window.activateWindow();
    }
}

void ShowProgressWithCommand(TProgressWindow& window, int showCommand) {
    if (showCommand == SW_SHOWMINNOACTIVE) {
        // Qt shows a hidden window whose state is minimised with SW_SHOWMINNOACTIVE: nothing
        // comes to the front, and a restore brings it back centred.
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
    }
    window.ShowCentred();
}

namespace {

// The show command the starting process put in the startup information.
int StartupShowCommand() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWNORMAL;
}

} // namespace

void ShowAtStartup(TTelaConexao& window) {
    ShowWithCommand(window, StartupShowCommand());
}

void ShowProgressAtStartup(TProgressWindow& window) {
    ShowProgressWithCommand(window, StartupShowCommand());
}

} // namespace nuvro
