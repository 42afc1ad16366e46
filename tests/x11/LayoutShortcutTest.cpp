#include <string>
#include <vector>

#include "RigTest.h"

namespace kestro::x11test {
namespace {

struct Desktop {
    std::string name;
    WindowManagerKind wm;
    bool compositor;
    std::vector<std::string> client;
    std::string wmClass;
};

void PrintTo(const Desktop& desktop, std::ostream* out) {
    *out << desktop.name;
}

class LayoutShortcutTest : public RigTest, public ::testing::WithParamInterface<Desktop> {};

// Every single-display shortcut in catalogue order, then restore: the visible frame lands
// exactly on the region worked out from the work area, and restore brings back the frame from
// before the first layout.
TEST_P(LayoutShortcutTest, EachShortcutPutsTheVisibleFrameOnItsRegionAndRestoreUndoes) {
    const Desktop& desktop = GetParam();
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(desktop.wm, desktop.compositor)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    ASSERT_TRUE(rig.startKestro()) << rig.error();
    xcb_window_t window = rig.startClient(desktop.client, desktop.wmClass);
    ASSERT_NE(window, XCB_NONE) << rig.error();

    auto before = rig.visibleFrame(window);
    ASSERT_TRUE(before);
    for (const Shortcut& s : allShortcuts()) {
        if (s.action == "nextDisplay" || s.action == "previousDisplay" || s.action == "restore")
            continue;
        SCOPED_TRACE(s.action);
        rig.press(s.keysym, s.modifiers);
        EXPECT_TRUE(frameBecomes(window, expectedRegion(s.action, kWorkArea, kHeight)));
    }

    if (desktop.compositor) {
        // Client-side shadows reach past the visible edges, so the client window is larger.
        auto client = rig.clientFrame(window);
        auto visible = rig.visibleFrame(window);
        ASSERT_TRUE(client && visible);
        EXPECT_LT(client->x, visible->x);
        EXPECT_GT(client->x + client->width, visible->x + visible->width);
        EXPECT_GT(client->y + client->height, visible->y + visible->height);
    }

    const Shortcut& restore = shortcut("restore");
    rig.press(restore.keysym, restore.modifiers);
    EXPECT_TRUE(frameBecomes(window, *before)) << "restore";
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, LayoutShortcutTest,
    ::testing::Values(Desktop{"openbox", WindowManagerKind::openbox, false, {"xlogo"}, "xlogo"},
                      Desktop{"xfwm4", WindowManagerKind::xfwm4, false, {"xlogo"}, "xlogo"},
                      Desktop{"fluxbox", WindowManagerKind::fluxbox, false, {"xlogo"}, "xlogo"},
                      Desktop{"icewm", WindowManagerKind::icewm, false, {"xlogo"}, "xlogo"},
                      Desktop{"xfwm4CompositedGtkClientSideDecorations",
                              WindowManagerKind::xfwm4,
                              true,
                              {"gtk3-demo"},  // one window with a header bar; --run adds a second
                              "gtk3-demo"}),
    [](const ::testing::TestParamInfo<Desktop>& desktop) { return desktop.param.name; });

}  // namespace
}  // namespace kestro::x11test
