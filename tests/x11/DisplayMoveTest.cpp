#include "RigTest.h"

namespace kestro::x11test {
namespace {

using DisplayMoveTest = RigTest;

// Two monitors in one Xvfb: the primary L on the left and a shorter R to its right, top-aligned.
const Frame kLeft{0, 0, 1920, 1080};
const Frame kRight{1920, 0, 1280, 1024};
constexpr int kPrimaryHeight = 1080;

TEST_F(DisplayMoveTest, NextAndPreviousKeepProportionsAndWrapAndRegionsUseTheOwnMonitor) {
    X11Rig& rig = makeRig({3200, 1080});
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(
        rig.setMonitors({"*L 1920/508x1080/286+0+0 screen", "R 1280/338x1024/270+1920+0 none"}))
        << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_TRUE(rig.startKestro()) << rig.error();
    xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE);

    // Start from a place whose fractions are not round numbers.
    press("center");
    ASSERT_TRUE(frameBecomes(window, expectedRegion("center", kLeft, kPrimaryHeight)));

    struct Step {
        std::string action;
        Frame from, to;
    };
    const Step steps[] = {
        {"nextDisplay", kLeft, kRight},
        {"nextDisplay", kRight, kLeft},      // wraps past the last monitor
        {"previousDisplay", kLeft, kRight},  // and past the first
        {"previousDisplay", kRight, kLeft},
        {"nextDisplay", kLeft, kRight},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        auto now = rig.visibleFrame(window);
        ASSERT_TRUE(now);
        press(step.action);
        ASSERT_TRUE(
            frameBecomes(window, expectedDisplayMove(*now, step.from, step.to, kPrimaryHeight)));
    }

    // The window is on R now: a region is taken from R.
    press("leftHalf");
    EXPECT_TRUE(frameBecomes(window, expectedRegion("leftHalf", kRight, kPrimaryHeight)));
    press("topRight");
    EXPECT_TRUE(frameBecomes(window, expectedRegion("topRight", kRight, kPrimaryHeight)));
}

}  // namespace
}  // namespace kestro::x11test
