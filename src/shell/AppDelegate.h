#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AppWindow.h"
#include "settings/AppSettings.h"
#include "shell/StatusBarController.h"

namespace kestro {

// Starts the long-lived services in their fixed order once the main loop runs, and keeps the
// shortcuts setting applied to the hot-key manager.
class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    // The user started the program again while it runs: show the settings.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Brings the settings window to the front, building a new one unless one is showing.
    void openSettings();
    // A modal message with one button; returns once it is dismissed.
    void showAlert(const std::string& title, const std::string& message);
    void showAbout();
    void showHelp();

    StatusBarController& statusBar() { return statusBar_; }
    AppWindow* settingsWindow() const { return settingsWindow_.get(); }

private:
    StatusBarController statusBar_;
    std::unique_ptr<AppWindow> settingsWindow_;
    // Lets deferred work and callbacks find out that the delegate has gone.
    std::shared_ptr<AppDelegate*> self_;
    std::vector<AppSettings::Subscription> cancellables_;
};

}  // namespace kestro
