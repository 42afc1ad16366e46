/*
 * Drives kestro on an X server through three losses: a window, the X server and the window
 * manager. Each test starts its own openbox desktop, takes something away around a key press or
 * while kestro idles, then checks how kestro ends or that it still lays out a window.
 */
#include <sys/wait.h>

#include <regex>

#include "RigTest.h"

namespace kestro::x11test {
namespace {

using RobustnessTest = RigTest;

TEST_F(RobustnessTest, AWindowClosedWhileACommandRunsIsHarmless) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());

    // Closed in the same moment as the key press.
    xcb_window_t first = startXlogo();
    ASSERT_NE(first, XCB_NONE);
    press("leftHalf");
    rig_->killClient(first);

    // Closed while its delayed layout after un-minimising is pending.
    xcb_window_t second = startXlogo();
    ASSERT_NE(second, XCB_NONE);
    rig_->minimize(second);
    // Without this wait the key press could meet a window that is still shown, and no
    // un-minimising would be pending.
    ASSERT_TRUE(waitUntil([&] { return !rig_->isViewable(second); }));
    press("rightHalf");
    rig_->killClient(second);
    EXPECT_TRUE(staysTrue([&] { return rig_->kestro().running(); }, 600ms));

    // A running process could still be stuck, so a fresh window must also get its layout.
    xcb_window_t third = startXlogo();
    ASSERT_NE(third, XCB_NONE);
    press("topHalf");
    EXPECT_TRUE(frameBecomes(third, expectedRegion("topHalf", kWorkArea, kHeight)));
    EXPECT_TRUE(rig_->kestro().running());
}

TEST_F(RobustnessTest, TheXServerGoingAwayEndsKestroWithoutACrash) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    ASSERT_NE(startXlogo(), XCB_NONE);
    rig_->stopServer();

    ASSERT_TRUE(rig_->kestro().waitForExit(10s)) << "kestro still runs without its X server";
    // Dereferenced only after the assertion above has seen the exit.
    int status = *rig_->kestro().waitStatus();
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    // "Kestro: lost the X server" matches; [^\n]* keeps prefix and words on one line.
    const std::regex lostLine("(^|\n)Kestro: [^\n]*X (server|display)", std::regex::icase);
    EXPECT_TRUE(std::regex_search(rig_->kestroLog(), lostLine))
        << "no word on the lost X server in:\n"
        << rig_->kestroLog();
}

TEST_F(RobustnessTest, AWindowManagerRestartedUnderKestroIsPickedUpAgain) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE);

    rig_->stopWindowManager();
    press("rightHalf");  // nobody to move windows: must not hurt
    ASSERT_TRUE(rig_->startWindowManager(WindowManagerKind::openbox)) << rig_->error();
    ASSERT_TRUE(rig_->activate(window)) << rig_->error();

    // Differs from the earlier rightHalf, so a late effect of that press cannot pass.
    press("leftHalf");
    EXPECT_TRUE(frameBecomes(window, expectedRegion("leftHalf", kWorkArea, kHeight)));
    EXPECT_TRUE(rig_->kestro().running());
}

}  // namespace
}  // namespace kestro::x11test
