#include "tela_conexao.h"

#include "frame_margins.h"
#include "launch.h"
#include "logo.h"
#include "primary_screen.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace nuvro {

namespace {

constexpr QSize ClientSize(580, 562);
// Where the list and the button stand at that size; both are anchored left and right.
constexpr QRect ListGeometry(15, 144, 552, 340);
constexpr QRect ButtonGeometry(14, 495, 554, 57);

// A font by name at a character height in pixels; where the name is missing, the system's
// substitute serves.
QFont NamedFont(const QString& family, int pixelHeight, bool bold) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void SetColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

} // namespace

TTelaConexao::TTelaConexao(TScanOutcome companies, std::string programFolder,
                           const TErrorBox& errorBox, TTypeAhead::Clock typeAheadClock,
                           QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      scanned_(std::move(companies)), programFolder_(std::move(programFolder)),
      errorBox_(errorBox) {
    setWindowTitle(QStringLiteral("Nuvro"));
    setFixedSize(ClientSize);
    setAutoFillBackground(true);
    SetColour(*this, QPalette::Window, Qt::black);
    // The window's own font; every control below has a font of its own.
    setFont(NamedFont(QStringLiteral("MS Sans Serif"), 11, false));

    Label3 = new QLabel(QStringLiteral("Selecione a empresa"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(NamedFont(QStringLiteral("Tahoma"), 11, true));
    SetColour(*Label3, QPalette::WindowText, QColor(128, 128, 128));
    Label3->move(15, 121);
    Label3->adjustSize();

    LBEmpresas = new TListBox(std::move(typeAheadClock), this);
    LBEmpresas->setObjectName(QStringLiteral("LBEmpresas"));
    LBEmpresas->setGeometry(ListGeometry);
    LBEmpresas->setFont(NamedFont(QStringLiteral("Microsoft Sans Serif"), 17, true));
    LBEmpresas->setFrameStyle(QFrame::Box | QFrame::Plain);
    LBEmpresas->setLineWidth(1);
    {
        QPalette palette = LBEmpresas->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::black);
        LBEmpresas->setPalette(palette);
    }
    LBEmpresas->setFocusPolicy(Qt::StrongFocus);
    // A screen reader names the list by the caption above it ("Selecione a empresa, list"). The
    // list's accessible interface reads its own name only; the buddy ties the label to it for
    // those that follow the label's relation. The caption has no "&", so no shortcut comes of it.
    LBEmpresas->setAccessibleName(Label3->text());
    Label3->setBuddy(LBEmpresas);
    LBEmpresas->OnKeyDown = [this](int key, Qt::KeyboardModifiers modifiers) {
        errorBox_.ReportErrorsOf([&] { LBEmpresasKeyDown(key, modifiers); });
    };
    LBEmpresas->OnDblClick = [this] { errorBox_.ReportErrorsOf([this] { BTConectarClick(); }); };

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(148, 23, 281, 89);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowLogo(*Image1);

    BTConectar = new QPushButton(QIcon(QStringLiteral(":/pictures/connect.png")),
                                 QStringLiteral("Conectar"), this);
    BTConectar->setObjectName(QStringLiteral("BTConectar"));
    BTConectar->setGeometry(ButtonGeometry);
    BTConectar->setIconSize(QSize(24, 24));
    BTConectar->setFont(NamedFont(QStringLiteral("Microsoft Sans Serif"), 13, false));
    BTConectar->setFocusPolicy(Qt::NoFocus);
    BTConectar->setAutoDefault(false);
    BTConectar->setDefault(false);
    connect(BTConectar, &QPushButton::clicked, this,
            [this] { errorBox_.ReportErrorsOf([this] { BTConectarClick(); }); });

    LBEmpresas->setFocus();
}

void TTelaConexao::BTConectarClick() {
    const TEmpresa& company = *LBEmpresas->Record(LBEmpresas->SelectedIndex());
    const TLaunchRequest request = ChooseLaunch(company, programFolder_);
    // Shown before the close: the close posts the quit, and a box opened after it would take
    // that quit in its own loop and vanish before it could be read.
    if (const auto failure = StartProgram(request, static_cast<std::uintptr_t>(winId()))) {
        errorBox_.Show(*failure);
    }
    close();
}

void TTelaConexao::FormShow() {
    LoadCompanies();
    LBEmpresas->Select(0);
}

void TTelaConexao::LBEmpresasKeyDown(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        BTConectarClick();
    }
}

void TTelaConexao::LoadCompanies() {
    LBEmpresas->Clear();
    // The readers took the files in the folder's order and stopped at the first failure, as a
    // scan of one file after the other would.
    for (TEmpresa& company : scanned_.Companies) {
        const std::string text = CompanyEntryText(company);
        companies_.push_back(std::move(company));
        LBEmpresas->Append(text, &companies_.back());
    }
    scanned_.Companies.clear();
    if (scanned_.Failure) {
        throw std::runtime_error(*std::exchange(scanned_.Failure, std::nullopt));
    }
}

void TTelaConexao::AllowMaximised() {
    setMinimumSize(ClientSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TTelaConexao::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!(windowState() & Qt::WindowMinimized)) {
        FirstShow();
    }
}

void TTelaConexao::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A screen started minimised has its first show when the user restores it.
    if (event->type() == QEvent::WindowStateChange && isVisible() &&
        !(windowState() & Qt::WindowMinimized)) {
        FirstShow();
    }
}

void TTelaConexao::FirstShow() {
    if (shown_) {
        return;
    }
    shown_ = true;
    // An error escaping FormShow is reported at once, before the screen is visible; the
    // placement and the show then complete as usual.
    errorBox_.ReportErrorsOf([this] { FormShow(); });
    CentreOnPrimaryScreen();
}

void TTelaConexao::CentreOnPrimaryScreen() {
    // The whole window is centred, frame included. Under an X11 window manager Qt learns the
    // frame only once the window is mapped, and moving it then would be a visible jump; so the
    // frame is asked for now, and the client area, which is placed exactly where it is asked
    // to be, goes inside the centred frame.
    const QMargins frame = FrameMarginsBeforeShow(*this);
    if (const auto frameTopLeft = CentredOnPrimaryScreen(size().grownBy(frame))) {
        setGeometry(QRect(*frameTopLeft + QPoint(frame.left(), frame.top()), size()));
    }
}

void TTelaConexao::closeEvent(QCloseEvent* event) {
    event->accept();
    // Posted, so that the event loop ends after the events already queued.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void TTelaConexao::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list and the button are anchored left and right; the label and the logo stay.
    const int grow = width() - ClientSize.width();
    LBEmpresas->resize(ListGeometry.width() + grow, LBEmpresas->height());
    BTConectar->resize(ButtonGeometry.width() + grow, BTConectar->height());
}

} // namespace nuvro
