// A plain Qt 6 window for the KWin tests: a title and a size from the command line, on whichever
// platform QT_QPA_PLATFORM names (wayland for a Wayland client, xcb for an Xwayland one). Each
// key it receives is written to standard error as "key Ctrl+Alt+Left", so that a test can tell
// a key reached the application rather than a global shortcut.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include <cstdio>

namespace {

class KeyWindow : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString keys = QKeySequence(event->keyCombination()).toString();
        std::fprintf(stderr, "key %s\n", qPrintable(keys));
        std::fflush(stderr);
        QWidget::keyPressEvent(event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KeyWindow window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QStringLiteral("kestro-test"));
    const int width = argc > 3 ? atoi(argv[2]) : 620;
    const int height = argc > 3 ? atoi(argv[3]) : 400;
    window.resize(width, height);
    window.show();
    return app.exec();
}
