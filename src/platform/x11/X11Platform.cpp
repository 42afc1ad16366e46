#include "platform/x11/X11Platform.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>

#include "platform/files/JsonDefaultsStore.h"
#include "platform/files/LinuxResources.h"
#include "platform/files/XdgAutostartEntry.h"
#include "platform/process/LinuxProcessService.h"
#include "platform/process/LinuxSystemLog.h"
#include "platform/qt/QtColorScheme.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtStatusBar.h"
#include "platform/qt/QtUserInterface.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11DesktopEdgeWatcher.h"
#include "platform/x11/X11DesktopTheme.h"
#include "platform/x11/X11EventPump.h"
#include "platform/x11/X11HotKeyService.h"
#include "platform/x11/X11OverlayPanel.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11TrayColors.h"
#include "platform/x11/X11WindowActivator.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XInputMouseMonitors.h"
#include "settings/L10n.h"

namespace kestro {

namespace {

void diagnostic(const std::string& line) {
    LinuxSystemLog::diagnostic(line);
}

QtMessageHandler qtDefaultHandler = nullptr;

// Qt ends the process itself when the X server goes away; say so in words a user can act on.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("X11 connection broke"))) {
        LinuxSystemLog::fatal("Kestro: lost the connection to the X server; exiting");
        std::_Exit(1);
    }
    if (qtDefaultHandler) qtDefaultHandler(type, context, message);
}

bool displayReachable() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const bool ok = c && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

}  // namespace

bool X11Platform::prepareApplication() {
    // Kestro controls X11 windows: under a Wayland session it must still speak X11 (Xwayland).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !displayReachable()) {
        const char* display = std::getenv("DISPLAY");
        LinuxSystemLog::fatal(std::string("Kestro: cannot open the X display ") +
                              (display && *display ? display : "(DISPLAY is not set)") +
                              "; exiting");
        return false;
    }
    qtDefaultHandler = qInstallMessageHandler(messageHandler);
    return true;
}

std::unique_ptr<X11Platform> X11Platform::create() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        diagnostic("Kestro: no X11 connection (Kestro runs on an X11 desktop only)");
        return nullptr;
    }
    auto x = std::make_unique<XConnection>();
    if (!x->ok()) {
        diagnostic("Kestro: the X server did not answer the EWMH set-up");
        return nullptr;
    }
    std::unique_ptr<X11Platform> platform(new X11Platform(std::move(x)));
    Platform::install(platform.get());
    return platform;
}

X11Platform::X11Platform(std::unique_ptr<XConnection> x)
    : services_(SharedServices::build()),
      x_(std::move(x)),
      events_(std::make_unique<X11EventPump>(x_->raw())) {
    // Root notices on the backend's connection: properties (the active window, the client list,
    // struts' docks), the root's own size, and the windows that come and go below it. The
    // connection is this program's alone, so the mask is ours to set.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                          XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_->raw(), x_->root(), XCB_CW_EVENT_MASK, &mask);
    // First in line, so no service reads an answer the event has made stale.
    events_->addListener([this](const xcb_generic_event_t& event) {
        x_->handleEvent(event);
        // A changed client list is read again a moment later, off the command path: a burst of
        // new windows is read in one go, and a command finds the list known.
        if (x_->clientsStale() && !clientsScheduled_) {
            clientsScheduled_ = true;
            services_.mainQueue->asyncAfter(0.05, [this] {
                clientsScheduled_ = false;
                x_->clients();
            });
        }
    });

    auto& queue = *services_.mainQueue;
    const auto logLine = services_.logLine();
    screens_ = std::make_unique<X11Screens>(*x_, *events_, queue, diagnostic);
    accessibility_ = std::make_unique<X11Accessibility>(*x_, *screens_, queue, logLine, diagnostic);
    accessibility_->setPromptText([] { return L10n::text("notification.noWindowManager"); });
    workspace_ = std::make_unique<X11Workspace>(*x_, *events_);
    workspace_->setNameLanguage([] { return L10n::activeLanguage(); });
    hotKeys_ = std::make_unique<X11HotKeyService>(*x_, *events_, queue, diagnostic);
    services_.handOverShortcuts(*hotKeys_);
    desktopEdges_ = std::make_unique<X11DesktopEdgeWatcher>(*x_, *events_, logLine);
    eventMonitors_ = std::make_unique<XInputMouseMonitors>();
    eventMonitors_->setDragOwner([edges = desktopEdges_.get()] { return edges->owner(); });
    eventMonitors_->setButtonObserver([a = accessibility_.get()](bool pressed) {
        if (pressed)
            a->buttonPressed();
        else
            a->buttonReleased();
    });
    trayColors_ = std::make_unique<X11TrayColors>(*x_, *events_);
    // The menu, the settings window and the tray icon's own ink (where the panel names no
    // colour) follow the desktop's light or dark look, also when it changes.
    desktopTheme_ = std::make_unique<X11DesktopTheme>(*x_, *events_);
    QtColorScheme::apply(desktopTheme_->isDark());
    if (LinuxSystemLog::tracing())
        diagnostic(std::string("Kestro: the desktop's theme is ") +
                   (desktopTheme_->isDark() ? "dark" : "light"));
    trayColors_->setPanelIsDark([theme = desktopTheme_.get()] { return theme->panelIsDark(); });
    desktopTheme_->setChangeObserver([this] {
        QtColorScheme::apply(desktopTheme_->isDark());
        diagnostic(std::string("Kestro: the desktop's theme is ") +
                   (desktopTheme_->isDark() ? "dark" : "light"));
        trayColors_->notifyChanged();
    });
    statusBar_ = std::make_unique<QtStatusBar>(trayColors_.get());
    activator_ = std::make_unique<X11WindowActivator>(*x_, *events_);
    services_.userInterface->setActivator([activator = activator_.get()](QWidget* window) {
        activator->activate(static_cast<xcb_window_t>(window->winId()));
    });
}

X11Platform::~X11Platform() {
    // The app's services go first: they may still talk to the desktop while they go.
    destroySharedInstances();
}

Screens& X11Platform::screens() {
    return *screens_;
}
Accessibility& X11Platform::accessibility() {
    return *accessibility_;
}
Workspace& X11Platform::workspace() {
    return *workspace_;
}
MainQueue& X11Platform::mainQueue() {
    return *services_.mainQueue;
}
UserDefaults& X11Platform::userDefaults() {
    return *services_.defaults;
}
ProcessService& X11Platform::process() {
    return *services_.process;
}
SystemLog& X11Platform::systemLog() {
    return *services_.log;
}
Resources& X11Platform::resources() {
    return *services_.resources;
}
HotKeyService& X11Platform::hotKeys() {
    return *hotKeys_;
}
EventMonitors& X11Platform::eventMonitors() {
    return *eventMonitors_;
}
StatusBar& X11Platform::statusBar() {
    return *statusBar_;
}
LoginItems& X11Platform::loginItems() {
    return *services_.loginItems;
}
UserInterface& X11Platform::userInterface() {
    return *services_.userInterface;
}

std::unique_ptr<OverlayPanel> X11Platform::createOverlayPanel(OverlayPanel::DrawCallback draw) {
    return std::make_unique<X11OverlayPanel>(std::move(draw), [screens = screens_.get()] {
        return QPoint(screens->originX(), screens->originY());
    });
}

}  // namespace kestro
