#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "X11Rig.h"

namespace kestro::x11test {

// A tint2 panel along the bottom of the screen holding nothing but a system tray, and ways to
// find and use what sits in it from outside, as a user would.
class TrayPanel {
public:
    explicit TrayPanel(X11Rig& rig) : rig_(rig) {}
    ~TrayPanel() { panel_.terminate(); }

    // Starts the panel and waits until it owns the tray selection.
    bool start(int height = 30, int iconSize = 22);
    void stop() { panel_.terminate(); }
    const std::string& error() const { return error_; }

    // The first icon embedded in the tray, in root coordinates, once it is shown there.
    std::optional<Frame> icon();
    // The menu that is open on the screen (an override-redirect popup), if any.
    std::optional<Frame> openMenu();

    // Input through XTest, as a hand gives it.
    bool click(int x, int y, int button = 1);
    bool key(const std::string& name);

private:
    bool tool(const std::vector<std::string>& args);

    X11Rig& rig_;
    ChildProcess panel_;
    std::string error_;
};

}  // namespace kestro::x11test
