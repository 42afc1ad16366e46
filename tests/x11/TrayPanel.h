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

    // Puts _NET_SYSTEM_TRAY_COLORS on the tray's owner: foreground, error, warning and success
    // all as the one colour given in 16-bit channels.
    bool publishForeground(uint16_t red, uint16_t green, uint16_t blue);
    // The first icon embedded in the tray, in root coordinates, once it is shown there.
    std::optional<Frame> icon();
    // Waits until an icon is embedded and returns it.
    std::optional<Frame> waitForIcon(std::chrono::milliseconds timeout = 10s);
    // How many pixels of `area` have the colour given, give or take a little.
    int pixelsOf(const Frame& area, uint8_t red, uint8_t green, uint8_t blue);
    // How many pixels of `area` are bright (all channels above 200) and how many dark (all
    // below 60), read from the screen.
    std::pair<int, int> brightAndDark(const Frame& area);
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
