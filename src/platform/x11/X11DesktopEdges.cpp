/*
 * Holds the table of known window managers and the plain rules around it: a name leads to a
 * setting, the caller reads that setting, and the reading gives the verdict on drags. Nothing here
 * does any input or keeps state.
 */
#include "platform/x11/X11DesktopEdges.h"

#include <array>

namespace kestro::X11DesktopEdges {

namespace {

struct Known {
    std::string_view netWmName;
    Setting setting;
};

// Matched on the whole name the manager sets on its check window.
const std::array<Known, 6> kKnown = {{
    {"Metacity (Marco)",
     {"Marco", Action::tiling, Setting::Store::gsettings, "org.mate.Marco.general", "allow-tiling",
      true}},
    {"Mutter (Muffin)",
     {"Muffin", Action::tiling, Setting::Store::gsettings, "org.cinnamon.muffin", "edge-tiling",
      true}},
    {"GNOME Shell",
     {"Mutter", Action::tiling, Setting::Store::gsettings, "org.gnome.mutter", "edge-tiling",
      true}},
    {"Mutter",
     {"Mutter", Action::tiling, Setting::Store::gsettings, "org.gnome.mutter", "edge-tiling",
      true}},
    {"Xfwm4",
     {"Xfwm4", Action::tiling, Setting::Store::xfconf, "xfwm4", "/general/tile_on_move", true}},
    // The warp time in openbox's configuration file: on unless it is 0.
    {"Openbox",
     {"Openbox", Action::desktopWarp, Setting::Store::openbox, "", "screenEdgeWarpTime", true}},
}};

// Strips spaces and newlines only, so "true\n" from the tool becomes "true".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<Setting> settingOf(std::string_view netWmName) {
    // The comparison is exact, case included: "Openbox" is found, "openbox" is not.
    for (const auto& k : kKnown)
        if (k.netWmName == netWmName) return k.setting;
    return std::nullopt;
}

bool desktopOwnsDrags(const Setting& setting, const Reading& reading) {
    // Unknown counts as off. With the value on, tiling owns drags at any number of desktops, the
    // desktop warp only from two upwards.
    if (!reading.on || !*reading.on) return false;
    if (setting.action == Action::desktopWarp) return reading.desktops > 1;
    return true;
}

std::optional<bool> parseGsettingsBool(std::string_view text) {
    text = trimmed(text);
    if (text == "true") return true;
    if (text == "false") return false;
    // Other output means not read, which callers must keep apart from false.
    return std::nullopt;
}

}  // namespace kestro::X11DesktopEdges
