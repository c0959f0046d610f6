// The connection screen built for Windows, on Qt's offscreen platform under Wine: the program
// title and icon of a Windows executable, the error box, the keys, and the show commands a
// starting process can give. No Firebird client exists here, so the screen is given an empty
// scan and the entries are appended by the tests.

#include "launcher_application.h"
#include "progress_window.h"
#include "show_command_win.h"
#include "tela_conexao.h"
#include "temporary_folder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <windows.h>

namespace nuvro {
namespace {

struct TRecordedBox {
    TShownErrorBox Box;
    bool ScreenExposed = false;
    // Whether another window captioned with the program title showed beside the box.
    bool EntryShown = false;
};

class WindowsScreen : public ::testing::Test {
protected:
    static TErrorBox& ErrorBox() {
        return static_cast<TLauncherApplication*>(QCoreApplication::instance())->ErrorBox();
    }

    void SetUp() override {
        ErrorBox().RecordInstead([this](const TShownErrorBox& box) {
            const QWindow* handle = window_ ? window_->windowHandle() : nullptr;
            boxes_.push_back({box, handle != nullptr && handle->isExposed(),
                              OtherVisibleWindow("Windowtests") != nullptr});
        });
        window_ = MakeScreen();
    }

    // Nothing was found in the data folder: no Firebird client exists here.
    std::unique_ptr<TTelaConexao> MakeScreen() {
        return std::make_unique<TTelaConexao>(TScanOutcome{}, programFolder_.WithSeparator(),
                                              ErrorBox(), [this] { return now_; });
    }

    void TearDown() override {
        window_.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ErrorBox().RecordInstead({});
    }

    // The top-level window, other than the screen, that is titled title and visible.
    static QWidget* OtherVisibleWindow(const QString& title) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == title && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // The window that owns the shown screen and carries the program's taskbar entry in its
    // place: captioned with the program title, with the program icon, visible, and nothing of
    // it to be seen. Windows gives an owned window no entry; the screen keeps its caption.
    QWidget* ExpectApplicationWindow() const {
        const QWindow* owner = window_->windowHandle()->transientParent();
        EXPECT_NE(owner, nullptr) << "the screen has no owner";
        QWidget* application = OtherVisibleWindow("Windowtests");
        EXPECT_NE(application, nullptr) << "no application window";
        if (owner == nullptr || application == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(application->windowHandle(), owner);
        EXPECT_EQ(application->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        EXPECT_EQ(application->size(), QSize(1, 1));
        EXPECT_EQ(application->windowOpacity(), 0.0);
        EXPECT_EQ(window_->windowTitle(), "Nuvro");
        return application;
    }

    QPoint CentredPosition() const {
        const QRect display = QGuiApplication::primaryScreen()->geometry();
        const QSize frame = window_->frameGeometry().size();
        return display.topLeft() + QPoint(std::max(0, (display.width() - frame.width()) / 2),
                                          std::max(0, (display.height() - frame.height()) / 2));
    }

    void FillList() {
        for (TEmpresa& company : companies_) {
            window_->LBEmpresas->Append(company.Nome + " CNPJ: " + company.Documento, &company);
        }
        window_->LBEmpresas->Select(0);
    }

    test::TTemporaryFolder programFolder_;
    std::chrono::steady_clock::time_point now_{};
    std::vector<TEmpresa> companies_{{"Padaria Modelo", "12.345.678/0001-95", "C:\\a.Nuvro"},
                                     {"Oficina do Bairro", "123.456.789-09", "C:\\b.Nuvro"},
                                     {"Pao de Acucar", "45.987.321/0001-10", "C:\\c.Nuvro"}};
    std::unique_ptr<TTelaConexao> window_;
    std::vector<TRecordedBox> boxes_;
};

// The test program is WindowTests.Win.exe: the title is its name cut at the first dot, lower
// case after the first letter, from the path Windows gives the running program.
TEST_F(WindowsScreen, ProgramTitleAndIconComeFromTheExecutable) {
    EXPECT_EQ(ErrorBox().Caption(), "Windowtests");

    // The icon resource MAINICON holds the four sizes at 32 bits per pixel.
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC group = FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr) << "no MAINICON";
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(bytes, nullptr);
    // The group's header (reserved, type, count) and 14-byte entries (width, height, colours,
    // reserved, planes, bits per pixel, size, id); 0 stands for 256 in width and height.
    const int count = bytes[4] | bytes[5] << 8;
    std::vector<std::pair<int, int>> sizesAndDepths;
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + 6 + 14 * i;
        EXPECT_EQ(entry[0], entry[1]) << "entry " << i << " is not square";
        sizesAndDepths.emplace_back(entry[0], entry[6] | entry[7] << 8);
    }
    std::sort(sizesAndDepths.begin(), sizesAndDepths.end());
    EXPECT_EQ(sizesAndDepths,
              (std::vector<std::pair<int, int>>{{16, 32}, {24, 32}, {32, 32}, {48, 32}}));

    const QList<QSize> windowIconSizes = QApplication::windowIcon().availableSizes();
    EXPECT_EQ(windowIconSizes,
              (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)}));
}

TEST_F(WindowsScreen, NormalShowReportsTheEmptyListFirstThenIsCentredWithTheFocusInTheList) {
    ShowWithCommand(*window_, SW_SHOWNORMAL);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Box.Text, "List index out of bounds (0)");
    EXPECT_EQ(boxes_[0].Box.Caption, "Windowtests");
    EXPECT_EQ(boxes_[0].Box.Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes_[0].Box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(boxes_[0].ScreenExposed);
    EXPECT_FALSE(boxes_[0].EntryShown) << "the box is not the program's only window";
    EXPECT_EQ(window_->pos(), CentredPosition());
    ExpectApplicationWindow();
    EXPECT_EQ(QApplication::focusWidget(), window_->LBEmpresas);

    // Enter, with or without a modifier, confirms; with nothing selected that is the list's error.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
        QTest::keyClick(window_->LBEmpresas, Qt::Key_Return, modifiers);
    }
    QTest::keyClick(window_->LBEmpresas, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(boxes_.size(), 6u);
    for (std::size_t i = 1; i < boxes_.size(); ++i) {
        EXPECT_EQ(boxes_[i].Box.Text, "List index out of bounds (-1)") << i;
    }
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(WindowsScreen, KeysMoveTheSelectionTypeAheadFindsEntriesAndTabStaysInTheList) {
    ShowWithCommand(*window_, SW_SHOWNORMAL);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    FillList();
    TListBox& list = *window_->LBEmpresas;

    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.SelectedIndex(), 1);
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.SelectedIndex(), 2);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.SelectedIndex(), 0);
    QTest::keyClick(&list, Qt::Key_Tab);
    QTest::keyClick(&list, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), &list);

    QTest::keyClicks(&list, "OF");
    EXPECT_EQ(list.SelectedIndex(), 1);
    now_ += std::chrono::milliseconds(500);
    QTest::keyClicks(&list, "pa");
    EXPECT_EQ(list.SelectedIndex(), 0);
    QTest::keyClick(&list, Qt::Key_O);
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_TRUE(boxes_.size() == 1u) << "only the empty list's box at the first show";
}

TEST_F(WindowsScreen, ShownMaximisedTheListAndTheButtonWiden) {
    ShowWithCommand(*window_, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_TRUE(window_->windowState() & Qt::WindowMaximized);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(boxes_[0].ScreenExposed);
    EXPECT_FALSE(boxes_[0].EntryShown);
    ExpectApplicationWindow();
    const int grow = window_->width() - 580;
    EXPECT_GT(grow, 0);
    EXPECT_EQ(window_->LBEmpresas->geometry(), QRect(15, 144, 552 + grow, 340));
    EXPECT_EQ(window_->BTConectar->geometry(), QRect(14, 495, 554 + grow, 57));
    EXPECT_EQ(window_->Image1->geometry(), QRect(148, 23, 281, 89));
}

// Started minimised without activation, only the program's taskbar entry appears. The first
// show, the error box included, runs when the user restores it, before the screen is visible.
TEST_F(WindowsScreen, StartedMinimisedTheFirstShowWaitsForTheRestoreAndPrecedesVisibility) {
    ShowWithCommand(*window_, SW_SHOWMINNOACTIVE);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(boxes_.empty());
    QPointer<QWidget> entry = OtherVisibleWindow("Windowtests");
    ASSERT_NE(entry, nullptr) << "no taskbar entry";
    EXPECT_TRUE(entry->windowState() & Qt::WindowMinimized);

    entry->showNormal();
    // The screen takes over once the restore is done.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Box.Text, "List index out of bounds (0)");
    EXPECT_FALSE(boxes_[0].ScreenExposed);
    EXPECT_FALSE(boxes_[0].EntryShown);
    EXPECT_FALSE(window_->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(window_->pos(), CentredPosition());
    // The minimised entry is gone; the application window carries the entry now.
    EXPECT_TRUE(QTest::qWaitFor([&entry] { return entry == nullptr; }));
    ExpectApplicationWindow();

    // A later minimise and restore runs nothing again.
    window_->showMinimized();
    window_->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(WindowsScreen, ClosingTheTaskbarEntryOfAMinimisedStartEndsTheProgram) {
    ShowWithCommand(*window_, SW_SHOWMINNOACTIVE);
    QWidget* entry = OtherVisibleWindow("Windowtests");
    ASSERT_NE(entry, nullptr);
    bool timedOut = false;
    QTimer::singleShot(0, entry, &QWidget::close);
    QTimer::singleShot(5000, entry, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_FALSE(timedOut) << "closing the entry did not end the event loop";
    EXPECT_TRUE(boxes_.empty()) << "the first show ran";
}

// The program ends when the screen closes, and when the application window's entry is closed,
// which closes the screen; the application window goes with the screen.
TEST_F(WindowsScreen, ClosingTheScreenOrItsApplicationWindowEndsTheProgram) {
    for (const bool byEntry : {false, true}) {
        SCOPED_TRACE(byEntry ? "closed by the entry" : "closed by the screen");
        window_ = MakeScreen();
        ShowWithCommand(*window_, SW_SHOWNORMAL);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        QPointer<QWidget> application = ExpectApplicationWindow();
        ASSERT_NE(application, nullptr);

        bool timedOut = false;
        QWidget* closed = byEntry ? application.data() : window_.get();
        QTimer::singleShot(0, closed, &QWidget::close);
        // exit, not quit: a quit is given up while a window refuses its close.
        QTimer::singleShot(5000, window_.get(), [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        QCoreApplication::exec();
        EXPECT_FALSE(timedOut) << "the close did not end the event loop";
        EXPECT_FALSE(window_->isVisible());

        window_.reset();
        EXPECT_EQ(application, nullptr) << "the application window outlived the screen";
    }
}

// Activating the application window (the entry brings the program to the front, a restore
// activates it) activates the screen.
TEST_F(WindowsScreen, TheApplicationWindowHandsTheActivationToTheScreen) {
    ShowWithCommand(*window_, SW_SHOWNORMAL);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QWidget* application = ExpectApplicationWindow();
    ASSERT_NE(application, nullptr);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    application->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window_->isActiveWindow(); }));
}

// While the companies are read, the progress window is the program's taskbar entry: titled and
// drawn with the program's title and icon, and minimised, out of the way, on a minimised start.
TEST(WindowsProgress, IsTheProgramsTaskbarEntryAndStartsMinimisedWhenTheProgramDoes) {
    for (const int showCommand : {SW_SHOWNORMAL, SW_SHOWMINNOACTIVE}) {
        SCOPED_TRACE(showCommand);
        TProgressWindow progress;
        ShowProgressWithCommand(progress, showCommand);
        QCoreApplication::processEvents();
        EXPECT_TRUE(progress.isVisible());
        EXPECT_EQ(progress.windowTitle(), "Windowtests");
        EXPECT_EQ(progress.windowType(), Qt::Window);
        EXPECT_EQ(progress.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        EXPECT_EQ(bool(progress.windowState() & Qt::WindowMinimized),
                  showCommand == SW_SHOWMINNOACTIVE);
    }
}

} // namespace
} // namespace nuvro
