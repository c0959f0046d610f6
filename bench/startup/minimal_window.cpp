// The yardstick for the launcher's start-up: the least a Qt Widgets program does to show one
// window of the launcher's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Nuvro");
    window.setFixedSize(580, 562);
    window.show();
    return application.exec();
}
