#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Nuvro");
    window.setFixedSize(580, 562);
    window.show();
    application.exec();
    return 0;
}
