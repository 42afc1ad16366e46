#pragma once

#include <memory>

#include "platform/Platform.h"
#include "platform/kwin/KWinHotKeys.h"
#include "platform/qt/SharedServices.h"

namespace kestro {

class KWinSession;
class MirrorAccessibility;
class MirrorScreens;
class MirrorWorkspace;
class MirrorMoveMonitors;
class LinuxProcessService;
class QtStatusBar;

// Plasma's Wayland session: windows, outputs and moves through a script Kestro runs inside
// KWin, shortcuts through KWin's shortcut service, Qt (on Wayland) for the interface.
class KWinPlatform : public Platform {
public:
    // Whether KWin answers on the session bus. Works before the QApplication exists.
    static bool kwinOnSessionBus();
    // For a Kestro started because KWin went away (and the display with it): waits until the
    // Kestro before it has ended and KWin is back on the session bus, for a minute at most.
    // Returns at once for any other start.
    static void awaitKWinAfterRestart();
    // Before the QApplication exists: Qt is set to speak Wayland (the tray item and the settings
    // window are Wayland clients of KWin), or X11 through Xwayland where its plugin is missing.
    static bool prepareApplication();
    // Builds and installs the platform, loading the script; none (after a log line) when KWin
    // cannot be reached. `labeller` names the shortcuts in the desktop's settings.
    static std::unique_ptr<KWinPlatform> create(KWinHotKeys::Labeller labeller);
    ~KWinPlatform() override;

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

    // Where the script is: beside the executable in the build tree, under share/kestro when
    // installed. Empty when neither has it.
    static std::string scriptPath(const std::string& executableDirectory);

private:
    explicit KWinPlatform(SharedServices services);

    SharedServices services_;
    std::unique_ptr<KWinSession> session_;
    std::unique_ptr<MirrorScreens> screens_;
    std::unique_ptr<MirrorAccessibility> accessibility_;
    std::unique_ptr<MirrorWorkspace> workspace_;
    std::unique_ptr<KWinHotKeys> hotKeys_;
    // A drag is in progress: the keys' frames wait for its end.
    bool moving_ = false;
    std::unique_ptr<MirrorMoveMonitors> eventMonitors_;
    std::unique_ptr<QtStatusBar> statusBar_;
};

}  // namespace kestro
