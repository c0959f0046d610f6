// The connection screen driven with real key presses and mouse clicks over real company
// databases, with a stub business application that records how it was started.

#include "client_library.h"
#include "company_reader.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

// Resolves symbolic links and dot elements, so a temporary folder reached through a link still
// compares equal to the working directory the stub reports. It throws when path does not exist.
std::string Canonical(const std::string& path) {
    return fs::canonical(path).string();
}

// A point of the list's white part, below its last entry.
QPoint WhitePartOf(const TListBox& list) {
    // The point is in viewport coordinates, 10 pixels above the lower edge and halfway across, so
    // clicks have to be sent to the viewport and not to the list. It is white only while the
    // entries end above it, as the four samples do.
    return {list.viewport()->width() / 2, list.viewport()->height() - 10};
}

// Sends one typed character to the list as the keyboard would.
void TypeCharacter(QWidget& widget, const QString& character) {
    // The key code names no key, so the list can act only on the text. That is how accented
    // letters such as "Ã" reach type-ahead without depending on a keyboard layout.
    QTest::sendKeyEvent(QTest::KeyAction::Click, &widget, Qt::Key_unknown, character,
                        Qt::NoModifier);
}

// Adds nothing to the fixture; it only gives these tests their suite name.
class ConnectionScreen : public TWindowTest {};

TEST_F(ConnectionScreen, ShowsEveryCompanyWithTheFirstSelectedAndTheFocusInTheList) {
    AddSamples(SampleNames());
    ShowWindow();

    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(List().count(), 4);
    // The rows follow the order in which the folder lists its files, which differs between
    // systems, so the texts are sorted before they are compared.
    QStringList texts = List().Texts();
    texts.sort();
    // QString sorts by character code and not by alphabet: "Padaria" comes before "Pão" because
    // "d" is below "ã", and "Água" comes last because "Á" is above every plain letter.
    EXPECT_EQ(texts, (QStringList{"Oficina do Bairro CNPJ: 123.456.789-09",
                                  "Padaria Modelo CNPJ: 12.345.678/0001-95",
                                  "Pão de Açúcar CNPJ: 45.987.321/0001-10",
                                  "Água Viva CNPJ: 11.222.333/0001-81"}));
    for (int i = 0; i < List().count(); ++i) {
        // rfind with start 0 can match only at the beginning, so 0 means that the database path
        // starts with the data folder.
        EXPECT_EQ(List().Record(i)->Banco.rfind(DataFolder(), 0), 0u);
        // Ties each row to its own record: a list that sorted its texts but not its records would
        // fail here, although the texts above would still be right.
        EXPECT_EQ(QString::fromStdString(CompanyEntryText(*List().Record(i))), List().Texts()[i]);
    }
    EXPECT_EQ(List().SelectedIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), &List());
    EXPECT_TRUE(window_->isActiveWindow());
}

// Where each character of text is drawn, from the left, when the text is laid out on one
// line left to right in font, as the list lays out its rows.
std::vector<qreal> DrawnPositions(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    // With the direction left open, the layout could take it from the text itself, and a name that
    // turns the text round would move the whole line.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The width only has to exceed any row, so that the first line takes the whole text and no
    // character is left for a second one.
    line.setLineWidth(100000);
    layout.endLayout();
    std::vector<qreal> positions;
    // There is one position for each UTF-16 unit, so an index found in the QString is also valid
    // in the returned vector.
    for (int i = 0; i < text.size(); ++i) {
        positions.push_back(line.cursorToX(i));
    }
    return positions;
}

// A name that holds a line break, or that turns the text after it right to left, must not
// make an entry span two rows or reverse the identifier shown beside it.
TEST_F(ConnectionScreen, ShowsEachEntryOnOneRowWithTheIdentifierAfterTheName) {
    // The first name holds a line feed and U+2028, which also breaks lines. The second starts a
    // right-to-left override and never ends it. The third first closes an isolate with U+2069, so
    // merely wrapping the name in an isolate would not contain its override.
    const std::vector<std::pair<std::string, std::string>> companies = {
        {"Linhas.Nuvro", "Duas\nlinhas\u2028e mais uma"},
        {"Inverte.Nuvro", "Inverte\u202Eo resto"},
        {"Escapa.Nuvro", "Escapa\u2069\u202Edo isolamento"},
    };
    for (const auto& [file, name] : companies) {
        // The files have to be in place before ShowWindow, which reads the folder. All three share
        // one identifier, so only the names tell the records apart.
        MakeCompanyDatabase(dataFolder_.Path() / file,
                            {"--name", name, "--id", "11222333000181", "--charset", "UTF8"});
    }
    AddSamples({"PadariaModelo.Nuvro"});
    ShowWindow();
    ASSERT_EQ(List().count(), static_cast<int>(companies.size()) + 1);
    ASSERT_TRUE(boxes_.empty());

    int normal = 0;
    // The row of the ordinary company is not known beforehand. Its height is the reference for one
    // text line, and the assertion after the loop keeps a missing company from being used as a
    // row.
    while (normal < List().count() && List().Record(normal)->Nome != "Padaria Modelo") {
        ++normal;
    }
    ASSERT_LT(normal, List().count());
    const int rowHeight = List().visualItemRect(List().item(normal)).height();
    for (int i = 0; i < List().count(); ++i) {
        const TEmpresa& record = *List().Record(i);
        SCOPED_TRACE(record.Nome);
        // The record keeps the name as read.
        EXPECT_TRUE(record.Nome == "Padaria Modelo" ||
                    std::any_of(companies.begin(), companies.end(), [&](const auto& company) {
                        return company.second == record.Nome;
                    }));
        EXPECT_EQ(List().Texts()[i].toStdString(), CompanyEntryText(record));
        EXPECT_EQ(List().visualItemRect(List().item(i)).height(), rowHeight);

        const QString shown = List().item(i)->text();
        // The last match is taken because a name could contain the same words. Requiring a
        // position above 0 also keeps the range searched for the name's right end from being
        // empty.
        const qsizetype identifier = shown.lastIndexOf(" CNPJ: ");
        ASSERT_GT(identifier, 0);
        const std::vector<qreal> x = DrawnPositions(shown, List().font());
        // The largest position is needed, not that of the last character: in a name drawn right to
        // left, the first characters stand furthest right.
        const qreal nameRight = *std::max_element(x.begin(), x.begin() + identifier);
        // Looks for two neighbours where the second is not further right than the first. Reaching
        // the end means that the positions strictly increase: 10, 18, 26 passes, while 26, 18, 10
        // stops at the first pair.
        EXPECT_EQ(std::adjacent_find(x.begin() + identifier, x.end(), std::greater_equal<>()),
                  x.end())
            << "the identifier is not drawn left to right";
        EXPECT_GE(x[identifier], nameRight) << "the identifier is not drawn after the name";
    }

    // Type-ahead reads the entries as shown: a space where the name holds a line break.
    WaitMilliseconds(1000);
    // The wait before this moves only the test's clock and puts the first letter well past the 500
    // ms pause, so it starts a new prefix. The fifth character is the test: "duas " matches only
    // if the line feed counts as a space.
    for (const QString character : {"d", "u", "a", "s", " ", "l"}) {
        TypeCharacter(List(), character);
    }
    // The record is compared with the raw name, line break included, although the entry was found
    // through its displayed text.
    EXPECT_EQ(List().Record(List().SelectedIndex())->Nome, companies[0].second);
}

TEST_F(ConnectionScreen, IsCentredOnThePrimaryScreen) {
    AddSamples({"PadariaModelo.Nuvro"});
    ShowWindow();
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = window_->frameGeometry();
    // The frame, title bar included, is centred on the whole screen and not on the area left by a
    // taskbar. On a screen 1280 wide, a frame 580 wide would start at (1280 - 580) / 2 = 350. The
    // lower bound of 0 keeps the top left corner visible when the frame is larger than the screen.
    EXPECT_EQ(frame.left(), std::max(0, (display.width() - frame.width()) / 2));
    EXPECT_EQ(frame.top(), std::max(0, (display.height() - frame.height()) / 2));
}

TEST_F(ConnectionScreen, HasItsLayout) {
    ShowWindow();
    EXPECT_EQ(window_->windowTitle(), "Nuvro");
    EXPECT_EQ(window_->size(), QSize(580, 562));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window_->palette().color(QPalette::Window), QColor(Qt::black));

    const std::vector<QString> order = {"Label3", "LBEmpresas", "Image1", "BTConectar"};
    std::vector<QString> children;
    // children() also returns objects that are not widgets, such as layouts or timers, so those
    // are left out before the order is compared.
    for (const QObject* child : window_->children()) {
        if (child->isWidgetType()) {
            children.push_back(child->objectName());
        }
    }
    EXPECT_EQ(children, order);

    // In a window 580 wide, these places leave 580 - 15 - 552 = 13 pixels to the right of the list
    // and 580 - 14 - 554 = 12 to the right of the button. The same margins return in the test of
    // the maximised screen.
    const std::vector<std::pair<QWidget*, QRect>> places = {
        {window_->LBEmpresas, {15, 144, 552, 340}},
        {window_->Image1, {148, 23, 281, 89}},
        {window_->BTConectar, {14, 495, 554, 57}},
    };
    for (const auto& [widget, place] : places) {
        EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
    }
    EXPECT_EQ(window_->Label3->pos(), QPoint(15, 121));
    EXPECT_EQ(window_->Label3->text(), "Selecione a empresa");
    EXPECT_EQ(window_->Label3->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_TRUE(window_->Label3->font().bold());
    EXPECT_EQ(window_->Image1->pixmap().size(), QSize(260, 78));
    EXPECT_EQ(List().font().pixelSize(), 17);
    EXPECT_TRUE(List().font().bold());
    EXPECT_EQ(List().palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(window_->BTConectar->text(), "Conectar");
    EXPECT_FALSE(window_->BTConectar->icon().isNull());
    EXPECT_EQ(window_->BTConectar->iconSize(), QSize(24, 24));
    // Together with the two checks after it, this keeps the keyboard with the list: a click on the
    // button does not take the focus, and Enter is not diverted to the button as a dialog's
    // default.
    EXPECT_EQ(window_->BTConectar->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(window_->BTConectar->isDefault());
    EXPECT_FALSE(window_->BTConectar->autoDefault());

    QList<QSize> iconSizes = QApplication::windowIcon().availableSizes();
    std::sort(iconSizes.begin(), iconSizes.end(),
              [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(iconSizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}}));
}

// Each way of confirming, from a freshly shown screen with every sample in the list.
struct TConfirmPath {
    const char* Name;
    int Entry; // the entry that the path confirms
    // Receives the centre of row Entry in viewport coordinates; only the paths that click on an
    // entry use it.
    std::function<void(TTelaConexao&, QPoint entryCentre)> Confirm;
};

// The expected rows follow from row 0 being selected when the screen appears: one Down leads to 1,
// a click on an entry goes to row 2, and clicks on the white part leave the selection where it
// was.
const std::vector<TConfirmPath> ConfirmPaths = {
    {"Enter", 0, [](TTelaConexao& w, QPoint) { QTest::keyClick(w.LBEmpresas, Qt::Key_Return); }},
    {"keypad Enter", 0,
     [](TTelaConexao& w, QPoint) {
         // Qt gives the keypad's key its own code, Key_Enter, apart from the main keyboard's
         // Key_Return, so a handler for one does not cover the other.
         QTest::keyClick(w.LBEmpresas, Qt::Key_Enter, Qt::KeypadModifier);
     }},
    {"Shift+Enter", 0,
     [](TTelaConexao& w, QPoint) {
         QTest::keyClick(w.LBEmpresas, Qt::Key_Return, Qt::ShiftModifier);
     }},
    {"Ctrl+Enter", 0,
     [](TTelaConexao& w, QPoint) {
         QTest::keyClick(w.LBEmpresas, Qt::Key_Return, Qt::ControlModifier);
     }},
    {"Alt+Enter", 0,
     [](TTelaConexao& w, QPoint) {
         QTest::keyClick(w.LBEmpresas, Qt::Key_Return, Qt::AltModifier);
     }},
    {"Down then Enter", 1,
     [](TTelaConexao& w, QPoint) {
         QTest::keyClick(w.LBEmpresas, Qt::Key_Down);
         QTest::keyClick(w.LBEmpresas, Qt::Key_Return);
     }},
    {"double click", 2,
     [](TTelaConexao& w, QPoint entry) {
         QTest::mouseDClick(w.LBEmpresas->viewport(), Qt::LeftButton, {}, entry);
     }},
    {"click on an entry, then on Conectar", 2,
     [](TTelaConexao& w, QPoint entry) {
         QTest::mouseClick(w.LBEmpresas->viewport(), Qt::LeftButton, {}, entry);
         QTest::mouseClick(w.BTConectar, Qt::LeftButton);
     }},
    {"click on the white part, then Enter", 0,
     [](TTelaConexao& w, QPoint) {
         QTest::mouseClick(w.LBEmpresas->viewport(), Qt::LeftButton, {},
                           WhitePartOf(*w.LBEmpresas));
         QTest::keyClick(w.LBEmpresas, Qt::Key_Return);
     }},
    {"Down, right click on the white part, then Conectar", 1,
     [](TTelaConexao& w, QPoint) {
         // Moving to row 1 first makes the check meaningful: if the right click reset the
         // selection to the first row, the path would confirm entry 0.
         QTest::keyClick(w.LBEmpresas, Qt::Key_Down);
         QTest::mouseClick(w.LBEmpresas->viewport(), Qt::RightButton, {},
                           WhitePartOf(*w.LBEmpresas));
         QTest::mouseClick(w.BTConectar, Qt::LeftButton);
     }},
    {"double click on the white part", 0,
     [](TTelaConexao& w, QPoint) {
         QTest::mouseDClick(w.LBEmpresas->viewport(), Qt::LeftButton, {},
                            WhitePartOf(*w.LBEmpresas));
     }},
};

TEST_F(ConnectionScreen, EachConfirmationStartsTheProgramForItsEntryAndCloses) {
    AddSamples(SampleNames());
    for (const TConfirmPath& path : ConfirmPaths) {
        SCOPED_TRACE(path.Name);
        // Without this, StubRun could find the record of the previous path and pass although the
        // current one started nothing.
        fs::remove(stubRecord_);
        AddStubProgram();
        ShowWindow();
        // The expected path is read from the row itself because the order of the rows depends on
        // the folder listing.
        const std::string banco = List().Record(path.Entry)->Banco;

        path.Confirm(*window_, EntryCentre(path.Entry));

        // Confirming hides the screen but does not destroy it: window_ still owns it, so it can be
        // asked for its state until the reset at the end of the pass.
        EXPECT_FALSE(window_->isVisible());
        EXPECT_TRUE(boxes_.empty());
        const auto run = StubRun();
        ASSERT_TRUE(run);
        // Exactly two arguments are expected, so a path that was split at a space or passed with
        // added quotes would fail.
        EXPECT_EQ(run->Arguments, (std::vector<std::string>{"/Database", banco}));
        EXPECT_EQ(run->WorkingDirectory, Canonical(ProgramFolder()));
        window_.reset();
    }
}

// The business application opens exactly the file the launcher had read: the name as the folder
// lists it, accents and all, and a symbolic link by its own path, not by where it leads.
TEST_F(ConnectionScreen, StartsTheProgramWithThePathTheLauncherReadAccentedOrThroughALink) {
    AddSamples({"PadariaModelo.Nuvro", "OficinaDoBairro.Nuvro"});
    fs::rename(dataFolder_.Path() / "PadariaModelo.Nuvro",
               dataFolder_.Path() / "PadariaSãoJoão.Nuvro");
    // Has to live until the end of the test, because the link made below leads into this folder
    // and is read anew in each pass.
    const TTemporaryFolder elsewhere;
    fs::copy_file(dataFolder_.Path() / "OficinaDoBairro.Nuvro", elsewhere.Path() / "Oficina.Nuvro");
    fs::remove(dataFolder_.Path() / "OficinaDoBairro.Nuvro");
    fs::create_symlink(elsewhere.Path() / "Oficina.Nuvro", dataFolder_.Path() / "Ligação.Nuvro");
    // The launcher is expected to list the same names in the same order, which lets names[entry]
    // stand for the row that is confirmed: row 0 needs only Enter, row 1 one Down before it.
    const auto names = ListedNames(dataFolder_.Path());
    ASSERT_EQ(names.size(), 2u);
    for (std::size_t entry = 0; entry < names.size(); ++entry) {
        SCOPED_TRACE(names[entry]);
        fs::remove(stubRecord_);
        AddStubProgram();
        ShowWindow();
        ASSERT_EQ(List().count(), 2);
        if (entry == 1) {
            QTest::keyClick(&List(), Qt::Key_Down);
        }
        QTest::keyClick(&List(), Qt::Key_Return);
        const auto run = StubRun();
        ASSERT_TRUE(run);
        // For the link, the expected argument is the data folder followed by "Ligação.Nuvro". A
        // launcher that resolved links would pass the path in the other folder instead.
        EXPECT_EQ(run->Arguments,
                  (std::vector<std::string>{"/Database", DataFolder() + names[entry]}));
        window_.reset();
    }
}

TEST_F(ConnectionScreen, ReleasingTheButtonAwayFromItStartsNothing) {
    AddSamples({"PadariaModelo.Nuvro"});
    AddStubProgram();
    ShowWindow();
    QTest::mousePress(window_->BTConectar, Qt::LeftButton);
    // The point is relative to the button, above and to the left of it. A push button counts as
    // clicked only when the left button is released over it, so neither this nor the right click
    // may confirm.
    QTest::mouseRelease(window_->BTConectar, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::mouseClick(window_->BTConectar, Qt::RightButton);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(StubStarted());
}

TEST_F(ConnectionScreen, WithNoCompanyReportsTheEmptyListAndStaysOpenOnEveryConfirmation) {
    AddStubProgram();
    ShowWindow();

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Box.Text, "List index out of bounds (0)");
    EXPECT_FALSE(boxes_[0].WindowExposed);         // reported before the screen is shown
    EXPECT_EQ(boxes_[0].Box.Caption, "app_tests"); // the title of build/tests/app/app_tests
    EXPECT_EQ(boxes_[0].Box.Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes_[0].Box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(QApplication::focusWidget(), &List());

    QTest::keyClick(&List(), Qt::Key_Return);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(window_->BTConectar, Qt::LeftButton);

    // One box from the first show and one for each of the three confirmations. The first show
    // tries to select row 0 of an empty list, hence "(0)"; the confirmations ask for the selected
    // row, which is -1 when there is none.
    ASSERT_EQ(boxes_.size(), 4u);
    for (std::size_t i = 1; i < boxes_.size(); ++i) {
        EXPECT_EQ(boxes_[i].Box.Text, "List index out of bounds (-1)");
        EXPECT_TRUE(boxes_[i].WindowExposed);
    }
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(StubStarted());
}

TEST_F(ConnectionScreen, ABrokenDatabaseEndsTheScanKeepsWhatCameBeforeAndSelectsNothing) {
    AddSamples(SampleNames());
    // A name for the broken file that the system lists between the samples, so that some
    // come before it and some after.
    std::string broken;
    std::size_t before = 0;
    // The listing order cannot be chosen, so names are tried until one falls inside. With four
    // samples and the broken file there are five names, and positions 1 to 3 qualify. A name that
    // falls at either end is removed, so that only one broken file remains.
    for (int attempt = 0; attempt < 100 && broken.empty(); ++attempt) {
        const std::string name = "Quebrado" + std::to_string(attempt) + ".Nuvro";
        AddBrokenDatabase(name);
        const auto names = ListedNames(dataFolder_.Path());
        const auto position = std::find(names.begin(), names.end(), name) - names.begin();
        if (position > 0 && position + 1 < static_cast<std::ptrdiff_t>(names.size())) {
            broken = name;
            before = static_cast<std::size_t>(position);
        } else {
            fs::remove(dataFolder_.Path() / name);
        }
    }
    ASSERT_FALSE(broken.empty());
    std::string message;
    try {
        // Reading the same file directly yields the error text to expect, so the test does not
        // depend on the wording of the client library. If the read did not throw, message would
        // stay empty and the assertion after it would stop the test.
        TCompanyReader reader(DefaultClientLibraryFileName, TestAccount);
        reader.ReadCompany(DataFolder() + broken);
    } catch (const std::exception& error) {
        message = error.what();
    }
    ASSERT_FALSE(message.empty());
    AddStubProgram();

    ShowWindow();

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Box.Text.toStdString(), ErrorBoxText(message));
    EXPECT_FALSE(boxes_[0].WindowExposed);
    const auto names = ListedNames(dataFolder_.Path());
    // The entries listed after the broken file are missing although their files are sound: with
    // the broken file at position 2, rows 0 and 1 are all there is.
    ASSERT_EQ(static_cast<std::size_t>(List().count()), before);
    for (std::size_t i = 0; i < before; ++i) {
        EXPECT_EQ(List().Record(static_cast<int>(i))->Banco, DataFolder() + names[i]);
    }
    EXPECT_EQ(List().SelectedIndex(), -1);
    EXPECT_EQ(QApplication::focusWidget(), &List());

    // At least one sample comes before the broken file, so this row exists. The failed scan
    // selected nothing, and the click has to select it before Conectar can confirm it.
    const int last = List().count() - 1;
    const std::string banco = List().Record(last)->Banco;
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, EntryCentre(last));
    QTest::mouseClick(window_->BTConectar, Qt::LeftButton);
    const auto run = StubRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Arguments, (std::vector<std::string>{"/Database", banco}));
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(ConnectionScreen, TabAndEscapeLeaveEverythingAsItIs) {
    AddSamples(SampleNames());
    AddStubProgram();
    ShowWindow();
    // Leaving row 0 first makes it visible if Tab or Escape were to reset the selection to the
    // first entry.
    QTest::keyClick(&List(), Qt::Key_Down);
    const int selected = List().SelectedIndex();
    ASSERT_EQ(selected, 1);
    QTest::keyClick(&List(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &List());
    QTest::keyClick(&List(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &List());
    QTest::keyClick(&List(), Qt::Key_Escape);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(List().SelectedIndex(), selected);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(StubStarted());
}

TEST_F(ConnectionScreen, NavigationKeysAndClicksMoveTheSelection) {
    AddSamples(SampleNames());
    ShowWindow();
    // Each step starts from the row the previous one reached. Down at row 3 and Up at row 0 stay
    // put instead of wrapping round, and one page covers all four entries, so PageDown goes
    // straight to the last.
    const std::vector<std::pair<Qt::Key, int>> steps = {
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2},     {Qt::Key_Up, 1},
        {Qt::Key_End, 3},  {Qt::Key_Down, 3},     {Qt::Key_Home, 0},
        {Qt::Key_Up, 0},   {Qt::Key_PageDown, 3}, {Qt::Key_PageUp, 0},
    };
    for (const auto& [key, selected] : steps) {
        QTest::keyClick(&List(), key);
        EXPECT_EQ(List().SelectedIndex(), selected) << QTest::toString(key);
    }
    // A click on an entry, with Ctrl or without, selects it; Ctrl+click does not unselect it.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, EntryCentre(2));
    EXPECT_EQ(List().SelectedIndex(), 2);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::ControlModifier, EntryCentre(2));
    EXPECT_EQ(List().SelectedIndex(), 2);
    EXPECT_TRUE(boxes_.empty());
}

// After a failed scan nothing is selected and the focus rests on the first entry. A navigation
// key then selects the entry it lands on, also when that is the focused entry itself, so that
// Enter always has an entry to confirm.
TEST_F(ConnectionScreen, AfterAFailedScanANavigationKeySelectsTheEntryItLandsOn) {
    struct TCase {
        Qt::Key Key;
        int Selected;
    };
    // The number is how many entries come before the broken file. With two, Down moves from the
    // focused row 0 to 1, while Up cannot move and has to select row 0 itself. With one, every key
    // lands on the entry that already has the focus.
    const std::vector<std::pair<std::size_t, std::vector<TCase>>> cases = {
        {2,
         {{Qt::Key_Home, 0},
          {Qt::Key_End, 1},
          {Qt::Key_Down, 1},
          {Qt::Key_Up, 0},
          {Qt::Key_PageDown, 1},
          {Qt::Key_PageUp, 0}}},
        {1,
         {{Qt::Key_Down, 0},
          {Qt::Key_Up, 0},
          {Qt::Key_Home, 0},
          {Qt::Key_End, 0},
          {Qt::Key_PageDown, 0},
          {Qt::Key_PageUp, 0}}},
    };
    AddStubProgram();
    for (const auto& [entries, keys] : cases) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        // The previous pass's screen goes before its files are replaced, and the boxes are cleared
        // so that the count of 1 below means this pass's scan alone.
        window_.reset();
        boxes_.clear();
        for (const auto& entry : fs::directory_iterator(dataFolder_.Path())) {
            fs::remove(entry.path());
        }
        AddSamples({SampleNames().begin(), SampleNames().begin() + entries});
        // A broken file that the system lists after the samples.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = "Quebrado" + std::to_string(attempt) + ".Nuvro";
            AddBrokenDatabase(name);
            if (ListedNames(dataFolder_.Path()).back() == name) {
                break;
            }
            fs::remove(dataFolder_.Path() / name);
        }
        // Also catches the case where none of the 100 names came last: each was then removed again
        // and only the samples are left.
        ASSERT_EQ(ListedNames(dataFolder_.Path()).size(), entries + 1);
        ShowWindow();
        ASSERT_EQ(boxes_.size(), 1u);
        ASSERT_EQ(List().count(), static_cast<int>(entries));
        // The current row, which carries the focus, is separate from the selection: it is 0 here
        // while SelectedIndex() is -1.
        ASSERT_EQ(List().currentRow(), 0);

        for (const auto& [key, selected] : keys) {
            // The state the failed scan left, each key starting from it.
            List().clearSelection();
            // NoUpdate moves the focus without selecting; the plain call would select row 0 and
            // destroy the state under test.
            List().setCurrentRow(0, QItemSelectionModel::NoUpdate);
            ASSERT_EQ(List().SelectedIndex(), -1);
            QTest::keyClick(&List(), key);
            EXPECT_EQ(List().SelectedIndex(), selected) << QTest::toString(key);
        }
        List().clearSelection();
        List().setCurrentRow(0, QItemSelectionModel::NoUpdate);
        QTest::keyClick(&List(), Qt::Key_Down);
        const std::string banco = List().Record(List().SelectedIndex())->Banco;
        QTest::keyClick(&List(), Qt::Key_Return);
        const auto run = StubRun();
        ASSERT_TRUE(run);
        EXPECT_EQ(run->Arguments, (std::vector<std::string>{"/Database", banco}));
        // Still only the box of the failed scan, so Enter found a selected entry and raised no
        // list error.
        EXPECT_EQ(boxes_.size(), 1u);
        fs::remove(stubRecord_);
    }
}

// Most of the list is white below a few entries. A click there, of any button, with a
// modifier or without, and a drag from an entry onto it leave the selection as it is.
TEST_F(ConnectionScreen, ClicksOnTheWhitePartBelowTheEntriesKeepTheSelection) {
    AddSamples(SampleNames());
    ShowWindow();
    QWidget& viewport = *List().viewport();
    const QPoint white = WhitePartOf(List());
    // Confirms that no entry lies under the point; otherwise the clicks below would test something
    // else.
    ASSERT_EQ(List().indexAt(white).row(), -1);
    QTest::keyClick(&List(), Qt::Key_Down);
    ASSERT_EQ(List().SelectedIndex(), 1);

    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ControlModifier},
              Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
            QTest::mouseClick(&viewport, button, modifiers, white);
            EXPECT_EQ(List().SelectedIndex(), 1) << button << " " << modifiers;
        }
    }
    // The press itself selects row 2. Dragging on to the white part and releasing there must
    // neither clear that selection nor move it.
    QTest::mousePress(&viewport, Qt::LeftButton, {}, EntryCentre(2));
    QTest::mouseMove(&viewport, white);
    QTest::mouseRelease(&viewport, Qt::LeftButton, {}, white);
    EXPECT_EQ(List().SelectedIndex(), 2);
    EXPECT_TRUE(boxes_.empty());
}

// A screen shown maximised (a request the starting process can make on Windows) widens the
// list and the button, which are anchored left and right; the label and the logo stay.
TEST_F(ConnectionScreen, ListAndButtonFollowTheWidthWhenMaximised) {
    ShowWindow();
    // The screen's minimum and maximum sizes are equal, so the resize below could not take effect
    // without lifting that limit first.
    window_->AllowMaximised();
    window_->resize(900, 700);
    // The window grew by 900 - 580 = 320, so the list goes from 552 to 872 and the button from 554
    // to 874, with their right margins of 13 and 12 kept. The extra height changes nothing, as
    // neither is anchored at the bottom.
    EXPECT_EQ(window_->LBEmpresas->geometry(), QRect(15, 144, 872, 340));
    EXPECT_EQ(window_->BTConectar->geometry(), QRect(14, 495, 874, 57));
    EXPECT_EQ(window_->Image1->geometry(), QRect(148, 23, 281, 89));
    EXPECT_EQ(window_->Label3->pos(), QPoint(15, 121));
}

TEST_F(ConnectionScreen, TypeAheadSelectsTheFirstEntryBeginningWithWhatWasTyped) {
    AddSamples(SampleNames());
    ShowWindow();
    const QStringList texts = List().Texts();
    // Works out the expected row from the texts shown, since the order of the samples varies. It
    // compares exactly, accents and case included, and returns -1 when nothing matches.
    const auto firstWith = [&](const QString& prefix) {
        for (int i = 0; i < texts.size(); ++i) {
            if (texts[i].startsWith(prefix)) {
                return i;
            }
        }
        return -1;
    };
    const int padaria = firstWith("Padaria");
    const int pao = firstWith("Pão");
    const int agua = firstWith("Água");
    const int oficina = firstWith("Oficina");
    // Two samples begin with "P", and whichever is listed first is the one a lone "P" has to
    // select.
    const int firstP = std::min(padaria, pao);

    TypeCharacter(List(), "o");
    EXPECT_EQ(List().SelectedIndex(), oficina);
    WaitMilliseconds(100);
    TypeCharacter(List(), "x"); // "ox" matches nothing: the selection stays
    EXPECT_EQ(List().SelectedIndex(), oficina);

    WaitMilliseconds(500); // a new prefix
    TypeCharacter(List(), "P");
    EXPECT_EQ(List().SelectedIndex(), firstP);
    // One millisecond short of the pause, so "Ã" continues the prefix to "PÃ". That selects "Pão"
    // and not "Padaria": case is ignored, but accents count.
    WaitMilliseconds(499);
    TypeCharacter(List(), "Ã");
    EXPECT_EQ(List().SelectedIndex(), pao);
    WaitMilliseconds(10);
    // Removes the "Ã" and searches again for "P", which moves the selection back to the first
    // match. The "a" that follows then makes "Pa".
    QTest::keyClick(&List(), Qt::Key_Backspace);
    EXPECT_EQ(List().SelectedIndex(), firstP);
    WaitMilliseconds(10);
    TypeCharacter(List(), "a");
    EXPECT_EQ(List().SelectedIndex(), padaria);

    WaitMilliseconds(800);
    TypeCharacter(List(), "á");
    EXPECT_EQ(List().SelectedIndex(), agua);
    WaitMilliseconds(10);
    QTest::keyClick(&List(), Qt::Key_Backspace); // the empty prefix selects the first entry
    EXPECT_EQ(List().SelectedIndex(), 0);

    // The pause runs from the previous typed character, not from a Backspace: "p", "a",
    // Backspace, then "o" 500 ms after the "a" searches "o".
    WaitMilliseconds(800);
    TypeCharacter(List(), "p");
    TypeCharacter(List(), "a");
    WaitMilliseconds(200);
    QTest::keyClick(&List(), Qt::Key_Backspace);
    EXPECT_EQ(List().SelectedIndex(), firstP);
    WaitMilliseconds(300);
    // 200 + 300 ms have passed since the "a", so "o" stands alone and finds "Oficina". Counted
    // from the Backspace, only 300 ms would have passed, the prefix would be "po", and the
    // selection would stay on the "P" entry.
    TypeCharacter(List(), "o");
    EXPECT_EQ(List().SelectedIndex(), oficina);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ConnectionScreen, ClosingEndsTheEventLoopWithExitCodeZeroAndStartsNothing) {
    AddSamples({"PadariaModelo.Nuvro"});
    AddStubProgram();
    ShowWindow();
    // Runs once exec() has started; closing the screen before that would leave no running loop to
    // end.
    QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
    // Turns a loop that never ends into a failure with exit code 1 after ten seconds instead of a
    // hanging test run.
    QTimer::singleShot(10000, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(StubStarted());
}

// A failed start is shown in the real box, which stays up until the user answers; only then
// does the screen close and the event loop end.
TEST_F(ConnectionScreen, AFailedStartIsShownAndThenTheScreenClosesAllTheSame) {
    AddSamples({"PadariaModelo.Nuvro"});
    ShowWindow(); // no Nuvro.exe in the program folder
    // Stops the recording, so that the real message box appears and blocks inside the key press
    // until it is answered.
    ErrorBox().RecordInstead({});

    QString shownText;
    bool screenOpenWhileShown = false;
    QTimer answer;
    // The box runs an event loop of its own while it is up, in which this timer still fires. Until
    // a visible message box is the active modal window, each tick does nothing.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        shownText = box->text();
        // Has to be read before the click below, which ends the box and lets the screen close.
        screenOpenWhileShown = window_->isVisible();
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(50);
    QTimer::singleShot(0, window_.get(), [this] { QTest::keyClick(&List(), Qt::Key_Return); });
    QTimer::singleShot(10000, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(shownText.startsWith("Could not start ")) << shownText.toStdString();
    EXPECT_TRUE(shownText.endsWith(".")) << shownText.toStdString();
    EXPECT_TRUE(screenOpenWhileShown);
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(ConnectionScreen, AnErrorEscapingAnyHandlerIsReportedAndTheLoopGoesOn) {
    AddSamples({"PadariaModelo.Nuvro"});
    ShowWindow();
    bool later = false;
    // The exception leaves a handler that the event loop called, so it has to be caught around the
    // delivery of events; otherwise it would escape exec() and end the test.
    QTimer::singleShot(0, window_.get(), [] { throw std::runtime_error("Sem conexão"); });
    // Scheduled after the throwing timer, so its running shows that the loop survived the error.
    // Closing the screen then ends the loop with exit code 0.
    QTimer::singleShot(10, window_.get(), [&] {
        later = true;
        window_->close();
    });
    QTimer::singleShot(10000, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });

    EXPECT_EQ(QApplication::exec(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    // The box ends the message with a full stop that the exception text lacks: "Sem conexão"
    // becomes "Sem conexão.", with the accent intact.
    EXPECT_EQ(boxes_[0].Box.Text, "Sem conexão.");
    EXPECT_EQ(boxes_[0].Box.Caption, ErrorBox().Caption());
    EXPECT_TRUE(later);
}

} // namespace
} // namespace nuvro::test
