#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"

namespace kestro {

struct RunningApplication {
    int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;  // stable identifier of the application
    std::optional<std::string> localizedName;     // human-readable name

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual std::optional<RunningApplication> runningApplication(int32_t pid) = 0;
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The application as one of its windows (owned by process `pid`) names it. Where windows of
    // one process carry identities of their own, this is the window's, not whichever of its
    // siblings happens to come first; elsewhere it is the process's.
    virtual std::optional<RunningApplication> applicationOfWindow(const AXElement& window,
                                                                  int32_t pid) {
        (void)window;
        return runningApplication(pid);
    }

    // Called on the main loop whenever an application becomes active. The observer stays for the
    // life of the workspace.
    virtual void addActivationObserver(
        std::function<void(const std::optional<RunningApplication>&)> observer) = 0;

    // Opens a URL with the desktop's handler; false when it could not be started.
    virtual bool openURL(const std::string& url) = 0;
    // The desktop's own place where the user grants window control, or none when it has no such
    // place (the app then opens its own help page).
    virtual std::optional<std::string> windowControlSettingsURL() = 0;
};

}  // namespace kestro
