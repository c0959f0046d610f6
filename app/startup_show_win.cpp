#include "primary_screen.h"
#include "program_title.h"
#include "progress_window.h"
#include "show_command_win.h"
#include "startup_show.h"
#include "tela_conexao.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <windows.h>

namespace nuvro {

namespace {

// The window that carries the program's one taskbar entry while the connection screen shows, as
// the hidden application window of a classic Windows program does: captioned with the program
// title, with the program icon, it owns the screen, and Windows gives an owned window no entry
// of its own; the screen keeps its caption "Nuvro". Qt's Windows platform sets a top-level
// window's owner from its transient parent at each show. Nothing of the window is seen: one
// pixel, fully transparent, in the middle of the display, where a minimise or restore of the
// entry animates (a window of no size is never shown, and a hidden one carries no entry). It has
// a minimise box, so that the entry minimises the program, and Windows hides the screen with it.
// (No further hints: with Qt::CustomizeWindowHint and the system menu's hint as well, Wine gave
// the window a caption's least size, 112 by 28.)
class TApplicationWindow : public QWidget {
public:
    explicit TApplicationWindow(TTelaConexao& screen)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint),
          screen_(&screen) {
        setWindowTitle(ProgramTitle(QCoreApplication::applicationFilePath()));
        setWindowOpacity(0.0);
        // Shown after the screen, which keeps the activation.
        setAttribute(Qt::WA_ShowWithoutActivating);
        resize(1, 1);
        if (const auto topLeft = CentredOnPrimaryScreen(size())) {
            move(*topLeft);
        }
        screen.winId();
        winId();
        screen.windowHandle()->setTransientParent(windowHandle());
        // Goes with the screen when the program ends.
        QObject::connect(&screen, &QObject::destroyed, this, [this] { delete this; });
    }

protected:
    // The entry brings the program to the front (a restore from the entry activates this window
    // too): the box in front of the screen, if there is one, else the screen.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
            QWidget* front = QApplication::activeModalWidget();
            if (front == nullptr && screen_ != nullptr && screen_->isVisible()) {
                front = screen_;
            }
            if (front != nullptr && front != this) {
                front->activateWindow();
            }
        }
    }

    // Closing the entry closes the screen, which ends the program. The close is always taken:
    // the application's quit closes every window first and gives up when one refuses.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (screen_ != nullptr && screen_->isVisible()) {
            screen_->close();
        }
    }

private:
    QPointer<TTelaConexao> screen_;
};

// Shows the screen owned by its application window. The entry appears once the screen's first
// show is done, so that an error box of that show (captioned with the program title too, with
// an entry of its own) is the program's only window until it is closed.
void ShowOwned(TTelaConexao& screen, bool maximised) {
    auto* application = new TApplicationWindow(screen);
    if (maximised) {
        screen.AllowMaximised();
        screen.showMaximized();
    } else {
        screen.show();
        screen.activateWindow();
    }
    application->show();
}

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
        ShowOwned(*screen_, false);
        deleteLater();
    }

    QPointer<TTelaConexao> screen_;
};

} // namespace

void ShowWithCommand(TTelaConexao& window, int showCommand) {
    if (showCommand == SW_SHOWMAXIMIZED) {
        ShowOwned(window, true);
    } else if (showCommand == SW_SHOWMINNOACTIVE) {
        auto* entry = new TTaskbarEntry(window);
        // Goes with the screen when the program ends without a restore.
        QObject::connect(&window, &QObject::destroyed, entry, [entry] { delete entry; });
        entry->showMinimized();
    } else {
        ShowOwned(window, false);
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

void ShowAtStartup(TTelaConexao& window, bool progressOnScreen) {
    const int showCommand = StartupShowCommand();
    // The user restored the minimised progress window: the screen takes its place as on a
    // normal start, rather than as a minimised entry that would need a second restore.
    const bool restored = showCommand == SW_SHOWMINNOACTIVE && progressOnScreen;
    ShowWithCommand(window, restored ? SW_SHOWNORMAL : showCommand);
}

void ShowProgressAtStartup(TProgressWindow& window) {
    ShowProgressWithCommand(window, StartupShowCommand());
}

} // namespace nuvro
