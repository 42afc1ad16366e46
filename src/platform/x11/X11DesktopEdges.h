#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// What a desktop's window manager does by itself with a window dragged against a screen edge, and
// the decision that follows: where the desktop's own edge action is on, drags are the desktop's.
// Two snaps for one drag (two previews, a frame half one and half the other) is worse than either
// alone, and the user chose the desktop's behaviour by keeping it on; keyboard commands, the menu
// and the command line stay Kestro's. Turning the desktop's action off gives drags back at once.
namespace X11DesktopEdges {

enum class Action {
    tiling,       // the window is tiled to a half or maximised, with a preview of its own
    desktopWarp,  // the next desktop is shown, the window taken along
};

// Where a window manager keeps the setting that turns its edge action on.
struct Setting {
    enum class Store { gsettings, xfconf, openbox };
    std::string windowManager;  // as it names itself, for the log and the settings window
    Action action;
    Store store;
    std::string schema;  // the gsettings schema or the xfconf channel
    std::string key;     // the key or the property path
    // The value the desktop ships, for a key that is not set: xfconf knows no defaults of its own.
    bool shippedDefault;
};

// The setting of the window manager that calls itself `netWmName` (_NET_WM_NAME of its check
// window); none for a manager with no edge action of its own.
std::optional<Setting> settingOf(std::string_view netWmName);

// What was read of the setting. `on` stays empty until it has been read, or when it cannot be
// (no session bus, no such schema): then drags stay Kestro's, as on a bare window manager.
struct Reading {
    std::optional<bool> on;
    // Openbox: the warp happens only with more than one desktop.
    int desktops = 1;
};

bool desktopOwnsDrags(const Setting& setting, const Reading& reading);

// A boolean as `gsettings get` prints it.
std::optional<bool> parseGsettingsBool(std::string_view text);

}  // namespace X11DesktopEdges
}  // namespace kestro
