/*
 * Presses layout shortcuts on a window that is maximised or minimised at that moment. Each test
 * starts the desktop and an xlogo, waits until the state has really been reached, and only then
 * presses the key.
 */
#include "RigTest.h"

namespace kestro::x11test {
namespace {

using WindowStateTest = RigTest;

TEST_F(WindowStateTest, AMaximisedWindowLeavesTheStateAndTakesTheRegion) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE);
    rig_->maximize(window);
    // The request is only sent to the window manager, so the test waits for the state; otherwise
    // the shortcut could meet a window that is still normal.
    ASSERT_TRUE(waitUntil([&] { return rig_->hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ"); }));

    press("leftHalf");
    EXPECT_TRUE(frameBecomes(window, expectedRegion("leftHalf", kWorkArea, kHeight)));
    EXPECT_FALSE(rig_->hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    EXPECT_FALSE(rig_->hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"));
}

TEST_F(WindowStateTest, AMinimisedWindowIsShownAgainAndLaidOutAndRestoreKnowsItsFrame) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE);
    // Taken before minimising, as the frame that "restore" has to bring back at the end.
    auto before = rig_->visibleFrame(window);
    ASSERT_TRUE(before);
    rig_->minimize(window);
    ASSERT_TRUE(waitUntil([&] { return !rig_->isViewable(window); }));

    press("rightHalf");
    EXPECT_TRUE(frameBecomes(window, expectedRegion("rightHalf", kWorkArea, kHeight)));
    EXPECT_TRUE(rig_->isViewable(window));
    EXPECT_FALSE(rig_->hasState(window, "_NET_WM_STATE_HIDDEN"));

    press("restore");
    EXPECT_TRUE(frameBecomes(window, *before));
}

}  // namespace
}  // namespace kestro::x11test
