/*
 * Assembles the platform services for an X11 desktop out of Qt, XCB and file-based parts. create()
 * first makes sure that there is an X11 connection and an answering server, then builds the
 * platform and installs it for the rest of the program. The constructor creates the services in
 * order of dependence, as later ones take references to earlier ones or call them, and wires up
 * the callbacks between them. The platform owns them all, and the accessors hand out references
 * that hold as long as it lives. On destruction the shared instances go before the services.
 */
#include "platform/linux/LinuxPlatform.h"

#include <unistd.h>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>

#include "platform/linux/JsonDefaultsStore.h"
#include "platform/linux/LinuxProcessService.h"
#include "platform/linux/LinuxResources.h"
#include "platform/linux/LinuxSystemLog.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/QtOverlayPanel.h"
#include "platform/linux/QtSettingsPage.h"
#include "platform/linux/QtSettingsTabs.h"
#include "platform/linux/QtStatusBar.h"
#include "platform/linux/QtUserInterface.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11EventPump.h"
#include "platform/linux/X11HotKeyService.h"
#include "platform/linux/X11Screens.h"
#include "platform/linux/X11TrayColors.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XConnection.h"
#include "platform/linux/XInputMouseMonitors.h"
#include "platform/linux/XdgAutostartEntry.h"
#include "platform/linux/XdgConfigHome.h"

namespace kestro {

namespace {

std::filesystem::path configDirectory() {
    return xdgConfigHome("/tmp") / "kestro";
}

// A free function that needs no platform object, so create() can report failures before one
// exists, and the services can take it as their callback.
void diagnostic(const std::string& line) {
    LinuxSystemLog::diagnostic(line);
}

}  // namespace

std::unique_ptr<LinuxPlatform> LinuxPlatform::create() {
    // Qt's application object must exist by now. The native interface is null when Qt runs on
    // something other than X11, such as its Wayland plugin.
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
    std::unique_ptr<LinuxPlatform> platform(new LinuxPlatform(std::move(x)));
    // Installed only once fully built. The installed pointer does not own the platform: the caller
    // does, through the returned unique_ptr, and must keep it for as long as services are used.
    Platform::install(platform.get());
    return platform;
}

// The event pump is built from x_, not from the parameter `x`, which is empty after the move.
// Members are initialised in the order of their declaration, so x_ has to be declared before
// events_.
LinuxPlatform::LinuxPlatform(std::unique_ptr<XConnection> x)
    : log_(std::make_unique<LinuxSystemLog>()),
      x_(std::move(x)),
      events_(std::make_unique<X11EventPump>(x_->raw())),
      mainQueue_(std::make_unique<QtMainQueue>()) {
    // Root notices on the backend's connection: properties (the active window, the client list,
    // struts' docks), the root's own size, and the windows that come and go below it. The
    // connection is this program's alone, so the mask is ours to set.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                          XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // This call replaces the connection's whole event mask on the root window rather than adding
    // to it. A later call with a different mask would silence the notices chosen here, so new root
    // events belong in `mask`.
    xcb_change_window_attributes(x_->raw(), x_->root(), XCB_CW_EVENT_MASK, &mask);
    // First in line, so no service reads an answer the event has made stale.
    events_->addListener([this](const xcb_generic_event_t& event) {
        x_->handleEvent(event);
        // A changed client list is read again a moment later, off the command path: a burst of
        // new windows is read in one go, and a command finds the list known.
        if (x_->clientsStale() && !clientsScheduled_) {
            // Lets one read serve a burst: if ten windows appear within the 50 ms, the first event
            // schedules the read and the other nine find the flag set.
            clientsScheduled_ = true;
            mainQueue_->asyncAfter(0.05, [this] {
                // Cleared before the read, so that a change noticed from then on can schedule
                // another one.
                clientsScheduled_ = false;
                x_->clients();
            });
        }
    });

    // Created before the accessibility service, which takes a reference to it.
    screens_ = std::make_unique<X11Screens>(*x_, *events_, *mainQueue_, diagnostic);
    accessibility_ = std::make_unique<X11Accessibility>(
        *x_, *screens_, *mainQueue_, [this](const std::string& line) { log_->log(line); },
        diagnostic);
    workspace_ = std::make_unique<X11Workspace>(*x_, *events_);
    hotKeys_ = std::make_unique<X11HotKeyService>(*x_, *events_, *mainQueue_, diagnostic);
    defaults_ = std::make_unique<JsonDefaultsStore>(
        configDirectory(), [this](const std::string& line) { log_->log(line); });
    // Needed before the resources and the login entry, which both start from its executable path.
    process_ = std::make_unique<LinuxProcessService>();
    // The first callback lets go of the shortcuts, the second takes them back. Shortcuts that are
    // refused then are only counted in the log; the callback returns true all the same.
    process_->addHandOver([this] { hotKeys_->releaseAll(); },
                          [this] {
                              if (int refused = hotKeys_->reclaimAll())
                                  log_->log("Kestro: " + std::to_string(refused) +
                                            " shortcuts could not be taken back");
                              return true;
                          });
    resources_ = std::make_unique<LinuxResources>(
        std::filesystem::path(process_->executablePath()).parent_path().string());
    eventMonitors_ = std::make_unique<XInputMouseMonitors>();
    // The observer holds a plain pointer to the accessibility service, so that object must not be
    // replaced or destroyed while button events can still arrive.
    eventMonitors_->setButtonObserver([a = accessibility_.get()](bool pressed) {
        if (pressed)
            a->buttonPressed();
        else
            a->buttonReleased();
    });
    // Comes before the status bar, which is handed a pointer to it.
    trayColors_ = std::make_unique<X11TrayColors>(*x_, *events_);
    statusBar_ = std::make_unique<QtStatusBar>(trayColors_.get());
    userInterface_ = std::make_unique<QtUserInterface>();
    userInterface_->addRenderer(QtSettingsTabs::render);
    userInterface_->addRenderer(QtSettingsPage::render);
    loginItems_ = std::make_unique<XdgAutostartEntry>(XdgAutostartEntry::defaultDirectory(),
                                                      process_->executablePath());
}

// A destructor's body runs before any member is destroyed, so all the services still exist during
// this call; left to run after the members, it would find them gone.
LinuxPlatform::~LinuxPlatform() {
    // The app's services go first: they may still talk to the desktop while they go.
    destroySharedInstances();
}

// This accessor and those below dereference without a check, so none may be called while the
// constructor has yet to create its service.
Screens& LinuxPlatform::screens() {
    return *screens_;
}
Accessibility& LinuxPlatform::accessibility() {
    return *accessibility_;
}
Workspace& LinuxPlatform::workspace() {
    return *workspace_;
}
MainQueue& LinuxPlatform::mainQueue() {
    return *mainQueue_;
}
UserDefaults& LinuxPlatform::userDefaults() {
    return *defaults_;
}
ProcessService& LinuxPlatform::process() {
    return *process_;
}
SystemLog& LinuxPlatform::systemLog() {
    return *log_;
}
Resources& LinuxPlatform::resources() {
    return *resources_;
}
HotKeyService& LinuxPlatform::hotKeys() {
    return *hotKeys_;
}
EventMonitors& LinuxPlatform::eventMonitors() {
    return *eventMonitors_;
}
StatusBar& LinuxPlatform::statusBar() {
    return *statusBar_;
}
LoginItems& LinuxPlatform::loginItems() {
    return *loginItems_;
}
UserInterface& LinuxPlatform::userInterface() {
    return *userInterface_;
}

std::unique_ptr<OverlayPanel> LinuxPlatform::createOverlayPanel(OverlayPanel::DrawCallback draw) {
    // The panel asks for the origin through the callback instead of getting fixed numbers, so each
    // call gives what the screens report at that moment. The callback holds a plain pointer to the
    // screens service and must not be called once the platform is gone.
    return std::make_unique<QtOverlayPanel>(std::move(draw), [screens = screens_.get()] {
        return QPoint(screens->originX(), screens->originY());
    });
}

}  // namespace kestro
