#pragma once

#include <vector>

#include "settings/AppSettings.h"
#include "shell/StatusBarController.h"

namespace kestro {

// Starts the long-lived services in their fixed order once the main loop runs, and keeps the
// shortcuts setting applied to the hot-key manager.
class AppDelegate {
public:
    AppDelegate() = default;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();

    StatusBarController& statusBar() { return statusBar_; }

private:
    StatusBarController statusBar_;
    std::vector<AppSettings::Subscription> cancellables_;
};

}  // namespace kestro
