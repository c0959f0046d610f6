#pragma once
// The small window that shows how far the reading of the companies has come, when it takes
// long enough to be noticed.

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace nuvro {

class TProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit TProgressWindow(QWidget* parent = nullptr);

    // "answered de total" and the bar.
    void ShowCount(std::size_t answered, std::size_t total);
    // The file being read for long, or none (the empty text); held: the file is open in
    // another program and waited for, which the heading says.
    void ShowSlowFile(const std::string& path, bool held = false);
    // Shows the window centred on the primary display.
    void ShowCentred();

    // Called when the user closes the window.
    std::function<void()> OnClose;

    QLabel* Logo;
    QLabel* Heading;
    QLabel* Count;
    QProgressBar* Bar;
    QLabel* SlowFile;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace nuvro
