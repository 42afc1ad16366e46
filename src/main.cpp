#include <syslog.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxSystemLog.h"
#include "shell/AppDelegate.h"

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

void fatalLine(const char* line) {
    kestro::LinuxSystemLog::diagnostic(line);
    syslog(LOG_ERR, "%s", line);
}

// Qt ends the process itself when the X server goes away; say so in words a user can act on.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("X11 connection broke"))) {
        fatalLine("Kestro: lost the connection to the X server; exiting");
        std::_Exit(1);
    }
    if (qtDefaultHandler) qtDefaultHandler(type, context, message);
}

// Qt aborts when it cannot open the display; find out first and leave with a clear line.
bool displayReachable() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const bool ok = c && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    openlog("kestro", LOG_PID, LOG_USER);
    // Kestro controls X11 windows: under a Wayland session it must still speak X11 (XWayland).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !displayReachable()) {
        const char* display = std::getenv("DISPLAY");
        char line[256];
        std::snprintf(line, sizeof line, "Kestro: cannot open the X display %s; exiting",
                      display && *display ? display : "(DISPLAY is not set)");
        fatalLine(line);
        return 1;
    }
    qtDefaultHandler = qInstallMessageHandler(messageHandler);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    QApplication::setQuitOnLastWindowClosed(false);

    auto platform = kestro::LinuxPlatform::create();
    if (!platform) return 1;
    auto delegate = std::make_unique<kestro::AppDelegate>();
    QTimer::singleShot(0, &app, [&delegate] {
        delegate->applicationDidFinishLaunching();
        // Everything is in place (the key grabs are confirmed): scripts may start pressing.
        kestro::LinuxSystemLog::diagnostic("Kestro: ready");
    });
    QApplication::exec();
    delegate.reset();
    platform.reset();
    return 0;
}
