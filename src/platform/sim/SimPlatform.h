#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimCanvas.h"
#include "platform/sim/SimElement.h"
#include "platform/sim/SimEventMonitors.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimOverlayPanel.h"
#include "platform/sim/SimProcess.h"
#include "platform/sim/SimResources.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimSystemLog.h"
#include "platform/sim/SimUserDefaults.h"
#include "platform/sim/SimUserInterface.h"
#include "platform/sim/SimWorkspace.h"

namespace kestro {

// A scripted desktop for tests. Constructing one installs it as the current platform (and
// destroying it puts back the one it replaced); it starts with one 1440x900 screen (visible frame
// (0, 70, 1440, 805)), no applications, window control allowed, login items supported but Kestro
// not registered, and the clock at 0.
class SimPlatform : public Platform {
public:
    SimPlatform();
    ~SimPlatform() override;
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    SimScreens& screens() override { return screens_; }
    SimAccessibility& accessibility() override { return accessibility_; }
    SimWorkspace& workspace() override { return workspace_; }
    SimMainQueue& mainQueue() override { return queue_; }
    SimUserDefaults& userDefaults() override { return defaults_; }
    SimProcess& process() override { return process_; }
    SimSystemLog& systemLog() override { return log_; }
    SimResources& resources() override { return resources_; }
    SimHotKeys& hotKeys() override { return hotKeys_; }
    SimEventMonitors& eventMonitors() override { return monitors_; }
    SimStatusBar& statusBar() override { return statusBar_; }
    SimLoginItems& loginItems() override { return loginItems_; }
    SimUserInterface& userInterface() override { return userInterface_; }
    std::unique_ptr<OverlayPanel> createOverlayPanel(OverlayPanel::DrawCallback draw) override;

    // Short names for the common cases.
    SimAccessibility& ax() { return accessibility_; }
    SimMainQueue& clock() { return queue_; }
    void advance(double seconds) { queue_.advance(seconds); }

    // A running application known to both the workspace and the window-access tree.
    SimElementPtr addApp(int32_t pid, std::optional<std::string> bundleId = std::nullopt,
                         std::optional<std::string> name = std::nullopt);
    SimElementPtr addWindow(int32_t pid, Rect axFrame);
    // The window's application becomes frontmost (observers are told) and the window focused.
    void focus(const SimElementPtr& window);
    // Sets the pointer and delivers a mouse event to the global monitors.
    void mouse(MouseEventType type, Point appKitLocation);

    // Overlay panels alive right now, oldest first.
    const std::vector<SimOverlayPanel*>& overlayPanels() const { return *panels_; }
    SimOverlayPanel* lastOverlayPanel() const;
    int overlayPanelsCreated() const { return panelsCreated_; }

private:
    SimScreens screens_;
    SimMainQueue queue_;
    SimAccessibility accessibility_{queue_};
    SimWorkspace workspace_;
    SimUserDefaults defaults_;
    SimProcess process_;
    SimSystemLog log_;
    SimResources resources_;
    SimHotKeys hotKeys_;
    SimEventMonitors monitors_;
    SimStatusBar statusBar_;
    SimLoginItems loginItems_;
    SimUserInterface userInterface_;
    std::shared_ptr<std::vector<SimOverlayPanel*>> panels_ =
        std::make_shared<std::vector<SimOverlayPanel*>>();
    int panelsCreated_ = 0;
    Platform* previous_ = nullptr;
};

}  // namespace kestro
