#pragma once

#include <memory>

#include "platform/Platform.h"
#include "platform/qt/SharedServices.h"

namespace kestro {

class XConnection;
class X11EventPump;
class X11Screens;
class X11Accessibility;
class X11Workspace;
class X11HotKeyService;
class LinuxProcessService;
class XInputMouseMonitors;
class X11TrayColors;
class X11DesktopTheme;
class X11WindowActivator;
class X11DesktopEdgeWatcher;
class QtStatusBar;

// The X11 desktop: windows, screens, shortcuts and the mouse through a connection of its own,
// Qt for the interface and the main loop.
class X11Platform : public Platform {
public:
    // Before the QApplication exists: Qt is set to speak X11 (also under Xwayland), the display
    // is checked (Qt would abort on a display it cannot open) and a lost X server becomes one
    // clear line. False, after a line on standard error and syslog, when there is no display.
    static bool prepareApplication();
    // Builds and installs the platform. Needs the QApplication to exist on the xcb platform;
    // none (and a log line on standard error) when there is no X connection to use.
    static std::unique_ptr<X11Platform> create();
    ~X11Platform() override;

    Screens& screens() override;
    Accessibility& accessibility() override;
    Workspace& workspace() override;
    MainQueue& mainQueue() override;
    UserDefaults& userDefaults() override;
    ProcessService& process() override;
    SystemLog& systemLog() override;
    Resources& resources() override;
    HotKeyService& hotKeys() override;
    EventMonitors& eventMonitors() override;
    StatusBar& statusBar() override;
    LoginItems& loginItems() override;
    UserInterface& userInterface() override;
    LinuxProcessService& linuxProcess() { return *services_.process; }
    std::unique_ptr<OverlayPanel> createOverlayPanel(OverlayPanel::DrawCallback draw) override;

private:
    explicit X11Platform(std::unique_ptr<XConnection> x);

    // First in and last out: the log is there before anything that logs, and after it.
    SharedServices services_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<X11EventPump> events_;
    bool clientsScheduled_ = false;
    std::unique_ptr<X11Screens> screens_;
    std::unique_ptr<X11Accessibility> accessibility_;
    std::unique_ptr<X11Workspace> workspace_;
    std::unique_ptr<X11HotKeyService> hotKeys_;
    std::unique_ptr<X11DesktopEdgeWatcher> desktopEdges_;
    std::unique_ptr<XInputMouseMonitors> eventMonitors_;
    std::unique_ptr<X11TrayColors> trayColors_;
    std::unique_ptr<X11DesktopTheme> desktopTheme_;
    std::unique_ptr<X11WindowActivator> activator_;
    std::unique_ptr<QtStatusBar> statusBar_;
};

}  // namespace kestro
