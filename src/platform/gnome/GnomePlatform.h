#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/qt/BusPeer.h"
#include "platform/qt/SharedServices.h"

class QDBusServiceWatcher;

namespace kestro {

class GnomeSession;
class GnomeHotKeys;
class MirrorAccessibility;
class MirrorScreens;
class MirrorWorkspace;
class MirrorMoveMonitors;
class LinuxProcessService;
class GnomeStatusBar;
class GnomeExtensionSetup;

// GNOME's Wayland session: windows, monitors, moves and shortcuts through Kestro's own GNOME
// Shell extension (io.kestro.Shell on the session bus), Qt (on Wayland) for the interface.
class GnomePlatform : public Platform {
public:
    // The name a shortcut is bound under in the Shell; none for an unknown id.
    using ShortcutNamer = std::function<std::optional<std::string>(uint32_t id)>;

    // Whether GNOME Shell answers on the session bus. Works before the QApplication exists.
    static bool gnomeShellOnSessionBus();
    // Before the QApplication exists: Qt is set to speak Wayland, or X11 through Xwayland where
    // its plugin is missing.
    static bool prepareApplication();
    static std::unique_ptr<GnomePlatform> create(ShortcutNamer namer);
    ~GnomePlatform() override;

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

    // Whether Kestro's extension answers on the bus now.
    bool extensionAnswers() const;
    // Called when the extension's name appears (true) or vanishes (false) on the bus.
    void addExtensionObserver(std::function<void(bool)> observer);

private:
    explicit GnomePlatform(SharedServices services);
    void updateDragSnap();
    // Takes Kestro's bus name, the one GNOME Shell's extension looks for Kestro under; says who
    // holds it when another program does. True when Kestro holds it now.
    bool takeName();
    // Another program let go of the name Kestro waits for: Kestro takes it and starts working.
    void nameFreed();

    SharedServices services_;
    std::unique_ptr<GnomeSession> session_;
    std::unique_ptr<MirrorScreens> screens_;
    std::unique_ptr<MirrorAccessibility> accessibility_;
    std::unique_ptr<MirrorWorkspace> workspace_;
    std::unique_ptr<GnomeHotKeys> hotKeys_;
    std::unique_ptr<MirrorMoveMonitors> eventMonitors_;
    std::unique_ptr<GnomeStatusBar> statusBar_;
    std::unique_ptr<GnomeExtensionSetup> extensionSetup_;
    std::optional<bool> dragSnapSent_;
    std::unique_ptr<QDBusServiceWatcher> nameWatcher_;
    bool holdsName_ = false;
    // The program that held the name when Kestro last asked for it, for the settings page and the
    // command line.
    std::optional<BusPeer> nameHolder_;
    // The name is given to a new instance of Kestro (a restart): not taken back meanwhile.
    bool nameHandedOver_ = false;
};

}  // namespace kestro
