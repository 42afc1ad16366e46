#include "platform/x11/X11DesktopEdges.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestro {
namespace {

using X11DesktopEdges::Reading;

// Drags are the desktop's exactly when its own edge action is known to be on; a setting that
// could not be read, or a manager with none, leaves them to Kestro.
TEST(X11DesktopEdgesTest, DragsAreTheDesktopsWhereItsEdgeActionIsOn) {
    struct Case {
        std::string netWmName;
        Reading reading;
        bool desktop;
    };
    const std::vector<Case> cases = {
        {"Metacity (Marco)", {true, 4}, true},
        {"Metacity (Marco)", {false, 4}, false},
        {"Metacity (Marco)", {std::nullopt, 4}, false},
        {"Mutter (Muffin)", {true, 1}, true},
        {"Mutter (Muffin)", {false, 1}, false},
        {"GNOME Shell", {true, 1}, true},
        {"Xfwm4", {true, 4}, true},
        {"Xfwm4", {false, 4}, false},
        // Openbox's warp needs a desktop to warp to.
        {"Openbox", {true, 4}, true},
        {"Openbox", {true, 1}, false},
        {"Openbox", {false, 4}, false},
        // Managers with no edge action of their own, and names only close to a known one.
        {"Fluxbox", {true, 4}, false},
        {"IceWM 3.3.1 (Linux 6.1.0/x86_64)", {true, 4}, false},
        {"Marco", {true, 4}, false},
        {"Metacity", {true, 4}, false},
        {"", {true, 4}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netWmName);
        const auto setting = X11DesktopEdges::settingOf(c.netWmName);
        EXPECT_EQ(setting && X11DesktopEdges::desktopOwnsDrags(*setting, c.reading), c.desktop);
    }
}

TEST(X11DesktopEdgesTest, SettingsAreReadWhereEachDesktopKeepsThem) {
    using Store = X11DesktopEdges::Setting::Store;
    struct Case {
        std::string netWmName;
        Store store;
        std::string schema, key;
    };
    const std::vector<Case> cases = {
        {"Metacity (Marco)", Store::gsettings, "org.mate.Marco.general", "allow-tiling"},
        {"Mutter (Muffin)", Store::gsettings, "org.cinnamon.muffin", "edge-tiling"},
        {"Xfwm4", Store::xfconf, "xfwm4", "/general/tile_on_move"},
        {"Openbox", Store::openbox, "", "screenEdgeWarpTime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netWmName);
        const auto setting = X11DesktopEdges::settingOf(c.netWmName);
        ASSERT_TRUE(setting);
        EXPECT_EQ(setting->store, c.store);
        EXPECT_EQ(setting->schema, c.schema);
        EXPECT_EQ(setting->key, c.key);
    }
}

TEST(X11DesktopEdgesTest, GsettingsBooleansAreParsed) {
    EXPECT_EQ(X11DesktopEdges::parseGsettingsBool("true\n"), true);
    EXPECT_EQ(X11DesktopEdges::parseGsettingsBool("false\n"), false);
    EXPECT_EQ(X11DesktopEdges::parseGsettingsBool(""), std::nullopt);
    EXPECT_EQ(X11DesktopEdges::parseGsettingsBool("No such schema"), std::nullopt);
}

}  // namespace
}  // namespace kestro
