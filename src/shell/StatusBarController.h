#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "layout/WindowAction.h"
#include "platform/Menu.h"
#include "platform/StatusBar.h"
#include "platform/Workspace.h"

namespace kestro {

// The tray item and its menu: every command with its icon and shortcut, the window-control
// notice while windows cannot be controlled, the ignore item for the application in use, and
// settings, help, about and quit. It acts on nothing itself but the ignore list and the
// window-control page; everything else goes to the callbacks it is given.
class StatusBarController {
public:
    using ActionCallback = std::function<void(const WindowAction&)>;
    using Callback = std::function<void()>;

    StatusBarController();
    ~StatusBarController();
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    // Stores the callbacks, puts the item in the tray and builds the menu.
    void setup(ActionCallback action, Callback openSettings, Callback help, Callback about,
               Callback quit);
    // Empties the menu and fills it again; a call made while a rebuild runs does nothing.
    void rebuildMenu();
    // The desktop is about to open the menu.
    void menuNeedsUpdate();
    MenuItem makeItem(const WindowAction& action);
    // The ignore row's title for the application the user works in.
    static std::string ignoreTitle(const std::optional<RunningApplication>& target);

    void handleAction(const MenuItem& item);
    void openAccessibility();
    void toggleIgnore();
    void openSettingsAction();
    void helpAction();
    void aboutAction();
    void quitAction();

    StatusItem* item() const { return item_.get(); }
    const std::shared_ptr<Menu>& menu() const { return menu_; }

private:
    MenuItem commandItem(const std::string& titleKey, void (StatusBarController::*handler)());

    std::unique_ptr<StatusItem> item_;
    std::shared_ptr<Menu> menu_;
    ActionCallback onAction_;
    Callback onSettings_;
    Callback onHelp_;
    Callback onAbout_;
    Callback onQuit_;
    bool isRebuilding_ = false;
    // Lets the menu's callbacks and the language observer outlive the controller harmlessly.
    std::shared_ptr<StatusBarController*> self_;
};

}  // namespace kestro
