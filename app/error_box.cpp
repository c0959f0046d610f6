#include "error_box.h"

#include <exception>

namespace nuvro {

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

TErrorBox::TErrorBox(QString caption) : caption_(std::move(caption)) {}

void TErrorBox::Show(const std::string& message) const {
    // No owner: the box may come before the connection screen is on the screen, and it
    // blocks input to every window of the program while it is open.
    QMessageBox box(QMessageBox::Critical, caption_, QString::fromStdString(ErrorBoxText(message)),
                    QMessageBox::Ok);
    // Messages come from databases and the system; markup in them is shown, never rendered.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (recorder_) {
        recorder_({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
        return;
    }
    box.exec();
}

bool TErrorBox::ReportErrorsOf(const std::function<void()>& handler) const {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        Show(error.what());
    } catch (...) {
        Show("Unknown error");
    }
    return false;
}

} // namespace nuvro
