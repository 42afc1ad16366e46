// A plain Qt 6 window for the KWin tests: a title and a size from the command line, on whichever
// platform QT_QPA_PLATFORM names (wayland for a Wayland client, xcb for an Xwayland one).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QStringLiteral("kestro-test"));
    const int width = argc > 3 ? atoi(argv[2]) : 620;
    const int height = argc > 3 ? atoi(argv[3]) : 400;
    window.resize(width, height);
    window.show();
    return app.exec();
}
