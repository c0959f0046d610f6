// The yardstick for the launcher's start-up: the least a Qt Widgets program does to show one
// window of the launcher's size. With --text it also draws one line of text, which adds what
// any window with text pays once: setting up the font machinery (fontconfig) and a font.

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Nuvro");
    window.setFixedSize(580, 562);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* label = new QLabel("Selecione a empresa", &window);
        label->move(15, 121);
    }
    window.show();
    return application.exec();
}
