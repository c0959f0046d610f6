#include "progress_window.h"

#include "logo.h"
#include "primary_screen.h"
#include "program_title.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace nuvro {

namespace {

constexpr QSize WindowSize(320, 200);

QString HeadingText(bool held) {
    return held ? QStringLiteral("Aguardando arquivo em uso…") : QStringLiteral("Lendo empresas…");
}

} // namespace

TProgressWindow::TProgressWindow(QWidget* parent)
    // Until the connection screen shows, this is the program's only window: it carries the
    // program's taskbar entry and its place in the window switcher, so that a long reading
    // behind other windows can be found, minimised and closed. The caption "Nuvro" stays the
    // connection screen's own.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(ProgramTitle(QCoreApplication::applicationFilePath()));
    setWindowIcon(QGuiApplication::windowIcon());
    setFixedSize(WindowSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(200, 200, 200));
    setPalette(palette);

    Logo = new QLabel(this);
    Logo->setObjectName(QStringLiteral("Logo"));
    ShowLogo(*Logo);
    Logo->setAlignment(Qt::AlignCenter);
    Heading = new QLabel(HeadingText(false), this);
    Heading->setObjectName(QStringLiteral("Heading"));
    Heading->setAlignment(Qt::AlignCenter);
    Count = new QLabel(this);
    Count->setObjectName(QStringLiteral("Count"));
    Count->setAlignment(Qt::AlignCenter);
    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setTextVisible(false);
    // Read out as "Lendo empresas…, progress bar", with its value.
    Bar->setAccessibleName(Heading->text());
    SlowFile = new QLabel(this);
    SlowFile->setObjectName(QStringLiteral("SlowFile"));
    SlowFile->setAlignment(Qt::AlignCenter);
    // A long path is cut on the screen, never widens the window.
    SlowFile->setMinimumWidth(1);
    SlowFile->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Logo);
    layout->addWidget(Heading);
    layout->addWidget(Count);
    layout->addWidget(Bar);
    layout->addWidget(SlowFile);
}

void TProgressWindow::ShowCount(std::size_t answered, std::size_t total) {
    Count->setText(QStringLiteral("%1 de %2").arg(answered).arg(total));
    Bar->setRange(0, static_cast<int>(std::max<std::size_t>(total, 1)));
    Bar->setValue(static_cast<int>(answered));
}

void TProgressWindow::ShowSlowFile(const std::string& path, bool held) {
    if (const QString heading = HeadingText(held); Heading->text() != heading) {
        Heading->setText(heading);
    }
    const QString text = QString::fromStdString(path);
    if (SlowFile->text() != text) {
        SlowFile->setText(text);
        SlowFile->setToolTip(text);
    }
}

void TProgressWindow::ShowCentred() {
    if (const auto topLeft = CentredOnPrimaryScreen(WindowSize)) {
        move(*topLeft);
    }
    show();
}

void TProgressWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (OnClose) {
        OnClose();
    }
}

} // namespace nuvro
