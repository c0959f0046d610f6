#pragma once
// The box in which every error that reaches the window is reported.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <string>

namespace nuvro {

// The box's text for an error message: "." appended when the message is not empty and the
// code of its last byte is above that of ".".
std::string ErrorBoxText(const std::string& message);

// What one error box showed.
struct TShownErrorBox {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
};

// A modal message box with the program title as caption, the stop icon and one OK button.
class TErrorBox {
public:
    using Recorder = std::function<void(const TShownErrorBox&)>;

    explicit TErrorBox(QString caption);

    const QString& Caption() const { return caption_; }

    // Shows the box for message and returns once it is closed.
    void Show(const std::string& message) const;

    // Runs handler; an exception escaping it is shown in the box and goes no further. Gives
    // false when one was reported.
    bool ReportErrorsOf(const std::function<void()>& handler) const;

    // For tests: each box is handed to recorder instead of being shown, so nothing blocks.
    // An empty recorder shows the real box again.
    void RecordInstead(Recorder recorder) { recorder_ = std::move(recorder); }

private:
    QString caption_;
    Recorder recorder_;
};

} // namespace nuvro
