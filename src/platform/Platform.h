#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/EventMonitors.h"
#include "platform/HotKeyService.h"
#include "platform/LoginItems.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Overlay.h"
#include "platform/ProcessService.h"
#include "platform/Resources.h"
#include "platform/Screens.h"
#include "platform/StatusBar.h"
#include "platform/UserDefaults.h"
#include "platform/UserInterface.h"
#include "platform/Workspace.h"

namespace kestro {

// Every operating-system service the app uses, behind one object. Exactly one platform is
// installed at a time; the entry point installs the real one, tests a simulated one.
//
// The platform also keeps the app's shared instances (`WindowManager::shared()` and friends):
// they are created on first use and live as long as the platform, so a fresh platform means fresh
// services and no state leaks from one test to the next.
class Platform {
public:
    virtual ~Platform();

    virtual Screens& screens() = 0;
    virtual Accessibility& accessibility() = 0;
    virtual Workspace& workspace() = 0;
    virtual MainQueue& mainQueue() = 0;
    virtual UserDefaults& userDefaults() = 0;
    virtual ProcessService& process() = 0;
    virtual SystemLog& systemLog() = 0;
    virtual Resources& resources() = 0;
    virtual HotKeyService& hotKeys() = 0;
    virtual EventMonitors& eventMonitors() = 0;
    virtual StatusBar& statusBar() = 0;
    virtual LoginItems& loginItems() = 0;
    virtual UserInterface& userInterface() = 0;
    virtual std::unique_ptr<OverlayPanel> createOverlayPanel(OverlayPanel::DrawCallback draw) = 0;
    NotificationCenter& notificationCenter() { return notifications_; }

    // The installed platform. Installing replaces the previous one (which the caller owns).
    static Platform& current();
    static bool isInstalled();
    static void install(Platform* platform);

    // The shared instance of T, created with T's default constructor on first use.
    template <class T>
    T& shared() {
        auto it = instances_.find(typeid(T));
        if (it == instances_.end()) {
            auto p = std::shared_ptr<T>(new T());
            it = instances_.emplace(typeid(T), p).first;
            order_.push_back(p);
        }
        return *static_cast<T*>(it->second.get());
    }

protected:
    // Drops the shared instances, newest first. Platforms call this first in their destructor so
    // that no instance outlives the services it talks to.
    void destroySharedInstances();

private:
    NotificationCenter notifications_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> instances_;
    std::vector<std::shared_ptr<void>> order_;
};

}  // namespace kestro
