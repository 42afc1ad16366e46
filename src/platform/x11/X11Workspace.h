#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Workspace.h"
#include "platform/files/DesktopEntryNames.h"
#include "platform/x11/XConnection.h"

namespace kestro {

class X11EventPump;

// Applications as X shows them: the processes that own managed client windows. The frontmost
// one owns the active window; an activation is a change of _NET_ACTIVE_WINDOW to another
// process's window.
class X11Workspace : public Workspace {
public:
    X11Workspace(XConnection& x, X11EventPump& events);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    std::vector<RunningApplication> runningApplications() override;
    // A process may own windows of several classes: the window's own class names it.
    std::optional<RunningApplication> applicationOfWindow(const AXElement& window,
                                                          int32_t pid) override;
    void addActivationObserver(
        std::function<void(const std::optional<RunningApplication>&)> observer) override;
    bool openURL(const std::string& url) override;
    // Window control comes with the window manager; there is no settings page for it.
    std::optional<std::string> windowControlSettingsURL() override { return std::nullopt; }

    // The interface language, for the applications' names ("de"); English until set.
    void setNameLanguage(std::function<std::string()> language) { language_ = std::move(language); }

private:
    bool onEvent(const xcb_generic_event_t& event);
    // With `named`, the name is the one the application's desktop entry gives, else its class;
    // commands, which only need the identity, skip the look-up.
    RunningApplication describe(int32_t pid, xcb_window_t window, bool named = true);

    XConnection& x_;
    std::vector<std::function<void(const std::optional<RunningApplication>&)>> observers_;
    std::optional<int32_t> lastActivePid_;
    DesktopEntryNames names_{DesktopEntryNames::defaultDataFolders()};
    std::function<std::string()> language_;
};

}  // namespace kestro
