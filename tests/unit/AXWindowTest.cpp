/*
 * Exercises the wrapper that reads, moves and looks up windows through the accessibility
 * interface, against simulated applications. Writes are logged with their time and result, so
 * tests can check order, delay and cancellation by moving the simulated clock. Reads can be made
 * to fail or return another type, which shows what each lookup falls back to. Window frames are in
 * top-left coordinates, while the points given to the cursor lookup count from the bottom left.
 */
#include "layout/AXWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/FrontmostTracker.h"
#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

constexpr int32_t kEditor = 100;
constexpr int32_t kBrowser = 200;

class AXWindowTest : public ::testing::Test {
protected:
    SimPlatform sim;
    int32_t self() { return sim.process().pid; }

    // Attribute names of the successful writes so far, in order.
    std::vector<std::string> writeLog() {
        std::vector<std::string> out;
        // Refused writes are logged as well, so they are filtered out here; tests that care about
        // a refusal look at writes() directly.
        for (const auto& w : sim.ax().writes())
            if (w.result == kAXErrorSuccess) out.push_back(w.attribute);
        return out;
    }
};

TEST_F(AXWindowTest, ApplyWritesSizeThenPositionAndThePositionAgainAfter60ms) {
    auto w = sim.addWindow(kEditor, {0, 0, 300, 200});
    AXWindow(w).apply({10, 20}, {640, 480});
    EXPECT_EQ(writeLog(), (std::vector<std::string>{"AXSize", "AXPosition"}));
    EXPECT_EQ(w->frame, Rect(10, 20, 640, 480));

    // At 59 ms there are still just the size and the first position. One more millisecond reaches
    // 60 ms and brings the second position write.
    sim.advance(0.059);
    EXPECT_EQ(sim.ax().writes().size(), 2u);
    // Moving the window in between proves that the rewrite restores the requested origin and does
    // not merely repeat a value already in place.
    w->frame.origin = {500, 500};  // the application moved it meanwhile
    sim.advance(0.001);
    auto positions = sim.ax().writesOf("AXPosition", w);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_DOUBLE_EQ(positions[1].time, 0.06);
    EXPECT_EQ(w->frame.origin, (Point{10, 20}));
}

TEST_F(AXWindowTest, ANewerWriteToAnyWindowCancelsTheDelayedRewrite) {
    auto a = sim.addWindow(kEditor, {0, 0, 300, 200});
    auto b = sim.addWindow(kBrowser, {0, 0, 300, 200});
    // The rewrite for a would come at 0.06 s, but the write to b at 0.03 s makes it stale. Only b
    // gets its second position, at 0.09 s. Both applies raise one shared generation, which is why
    // it ends at 2.
    AXWindow(a).apply({1, 1}, {100, 100});
    sim.advance(0.03);
    AXWindow(b).apply({2, 2}, {200, 200});
    sim.advance(1);
    EXPECT_EQ(sim.ax().writesOf("AXPosition", a).size(), 1u);
    EXPECT_EQ(sim.ax().writesOf("AXPosition", b).size(), 2u);
    EXPECT_EQ(AXWindow::generation(), 2u);
}

TEST_F(AXWindowTest, PrepareForResizeLeavesOnlyTheStatesTheWindowIsIn) {
    struct Case {
        bool minimized, fullScreen;
        std::vector<std::string> writes;
    };
    // When both states are set, the window is restored from minimized before it leaves full
    // screen. The return value tells whether there was a state to leave.
    for (const auto& c : std::vector<Case>{{false, false, {}},
                                           {true, false, {"AXMinimized"}},
                                           {false, true, {"AXFullScreen"}},
                                           {true, true, {"AXMinimized", "AXFullScreen"}}}) {
        // The log spans the whole platform, so without this a case would also see the writes of
        // the ones before it.
        sim.ax().clearWrites();
        auto w = sim.addWindow(kEditor, {0, 0, 300, 200});
        w->minimized = c.minimized;
        w->fullScreen = c.fullScreen;
        EXPECT_EQ(AXWindow(w).prepareForResize(), c.minimized || c.fullScreen);
        EXPECT_EQ(writeLog(), c.writes);
        EXPECT_FALSE(w->minimized || w->fullScreen);
    }
}

TEST_F(AXWindowTest, StateFlagsReportedAsNumbersCount) {
    auto w = sim.addWindow(kEditor, {0, 0, 300, 200});
    // A nonzero number counts as true. Further down, 0.0 counts as false and so does the text yes,
    // because a string is not taken for a flag.
    sim.ax().overrideRead(w, "AXMinimized", 1.0);
    EXPECT_TRUE(AXWindow(w).prepareForResize());
    sim.ax().overrideRead(w, "AXMinimized", 0.0);
    sim.ax().overrideRead(w, "AXFullScreen", std::string("yes"));
    EXPECT_FALSE(AXWindow(w).prepareForResize());
}

TEST_F(AXWindowTest, FrameNeedsBothAttributesOfTheRightType) {
    auto w = sim.addWindow(kEditor, {0, 25, 720, 805});
    EXPECT_EQ(AXWindow(w).frameInAX(), Rect(0, 25, 720, 805));
    // The primary is 900 high, so the bottom-left y is 900 - (25 + 805) = 70.
    EXPECT_EQ(AXWindow(w).frameInAppKit(), Rect(0, 70, 720, 805));

    sim.ax().failRead(w, "AXSize", kAXErrorCannotComplete);
    EXPECT_EQ(AXWindow(w).frameInAX(), std::nullopt);
    EXPECT_EQ(AXWindow(w).frameInAppKit(), std::nullopt);

    auto v = sim.addWindow(kEditor, {0, 25, 720, 805});
    // The read succeeds but delivers a size where a point belongs; that has to count as no frame,
    // just like a failed read.
    sim.ax().overrideRead(v, "AXPosition", Size{1, 2});
    EXPECT_EQ(AXWindow(v).frameInAX(), std::nullopt);
}

TEST_F(AXWindowTest, FocusedSkipsThisProgramsOwnWindowForTheTrackedApplication) {
    sim.addApp(kEditor, "org.example.editor");
    auto first = sim.addWindow(kEditor, {0, 0, 100, 100});
    auto main = sim.addWindow(kEditor, {0, 0, 200, 200});
    // Marking the second window as main makes the fallback's choice visible: it prefers the main
    // window over the first in the list.
    main->main = true;
    FrontmostTracker::shared().start();
    sim.focus(first);
    EXPECT_EQ(AXWindow::focused()->element(), first);

    sim.addApp(self(), "kestro");
    // Focus now lies in this program, so its window is skipped and the tracked editor is asked for
    // a window. It gives its main one, not the window that had the focus before.
    sim.focus(sim.addWindow(self(), {0, 0, 50, 50}));  // the settings window
    EXPECT_EQ(AXWindow::focused()->element(), main);

    main->main = false;  // no main window: the first one
    EXPECT_EQ(AXWindow::focused()->element(), first);
}

TEST_F(AXWindowTest, FocusedFallsBackWhenTheFocusReadFailsOrFindsNothing) {
    auto w = sim.addWindow(kEditor, {0, 0, 100, 100});
    sim.focus(w);
    sim.ax().failRead(sim.ax().systemWide(), "AXFocusedApplication", kAXErrorCannotComplete);
    EXPECT_EQ(AXWindow::focused()->element(), w);  // through the frontmost application

    // Clearing the earlier failure lets the focus read work again, so the next check is about the
    // process id alone. Without an id the focused window cannot be told from this program's own,
    // and the lookup goes through the application instead.
    sim.ax().systemWide()->readFailures.clear();
    sim.ax().failGetPid(w, kAXErrorCannotComplete);
    EXPECT_EQ(AXWindow::focused()->element(), w);

    // The tracker was not started in this test, so with this program in front there is no other
    // application to turn to.
    sim.workspace().setFrontmost(self());  // this program in front, nothing tracked
    EXPECT_EQ(AXWindow::focused(), std::nullopt);

    sim.workspace().setFrontmost(kEditor);
    sim.ax().close(w);  // no windows left
    EXPECT_EQ(AXWindow::focused(), std::nullopt);
}

// Reuses the platform and helpers of the fixture above and adds the nesting depth as a parameter.
class HitDepthTest : public AXWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(HitDepthTest, WindowIsFoundWithinSevenLevelsOfTheHitElement) {
    const int depth = GetParam();
    auto w = sim.addWindow(kEditor, {0, 0, 1440, 900});
    auto hit = w;
    // Each step nests one group deeper. At depth 0 the hit element is the window itself; at depth
    // 7 the search climbs seven parents to reach it.
    for (int i = 0; i < depth; ++i) hit = sim.ax().addChild(hit, "AXGroup");
    sim.ax().setElementAtPoint(hit);
    auto found = AXWindow::windowAtCursor({10, 10});
    if (depth <= 7) {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->element(), w);
    } else {
        EXPECT_EQ(found, std::nullopt);
    }
}

// 7 and 8 sit on either side of the climbing limit, so a change of one in either direction fails a
// case.
INSTANTIATE_TEST_SUITE_P(Depths, HitDepthTest, ::testing::Values(0, 1, 7, 8));

TEST_F(AXWindowTest, WindowAtCursorHitTestsInTopLeftCoordinates) {
    auto lower = sim.addWindow(kEditor, {0, 0, 400, 400});
    // Both windows cover x from 200 to 400, and the one added later is expected on top.
    auto upper = sim.addWindow(kBrowser, {200, 0, 400, 400});
    // App point (300, 800) is (300, 100) from the top-left of the 900-high primary.
    EXPECT_EQ(AXWindow::windowAtCursor({300, 800})->element(), upper);
    EXPECT_EQ(AXWindow::windowAtCursor({100, 800})->element(), lower);
    // App y 100 is 800 from the top, below both windows, which end at 400.
    EXPECT_EQ(AXWindow::windowAtCursor({100, 100}), std::nullopt);
    sim.ax().failElementAtPoint(kAXErrorCannotComplete);
    EXPECT_EQ(AXWindow::windowAtCursor({300, 800}), std::nullopt);
}

TEST_F(AXWindowTest, UnreadableRoleIsSkippedButUnreadableParentEndsTheSearch) {
    auto w = sim.addWindow(kEditor, {0, 0, 100, 100});
    auto group = sim.ax().addChild(w);
    auto button = sim.ax().addChild(group, "AXButton");
    sim.ax().failRead(group, "AXRole", kAXErrorCannotComplete);
    // The hit element is fixed here, so the cursor point passed below does not matter. The climb
    // goes from button to group to window.
    sim.ax().setElementAtPoint(button);
    EXPECT_EQ(AXWindow::windowAtCursor({0, 0})->element(), w);

    // With the role unreadable the climb could still go past the group. Without its parent there
    // is no way up, and the window is not found.
    sim.ax().failRead(group, "AXParent", kAXErrorCannotComplete);
    EXPECT_EQ(AXWindow::windowAtCursor({0, 0}), std::nullopt);
}

TEST_F(AXWindowTest, BundleIdentifierComesFromTheRunningApplication) {
    sim.addApp(kEditor, "org.example.editor");
    auto w = sim.addWindow(kEditor, {0, 0, 100, 100});
    // This window's process was not added as an application, so it has a process id but no
    // identifier to report.
    auto anonymous = sim.addWindow(kBrowser, {0, 0, 100, 100});
    EXPECT_EQ(AXWindow(w).bundleIdentifier(), "org.example.editor");
    EXPECT_EQ(AXWindow(anonymous).bundleIdentifier(), std::nullopt);
    sim.ax().failGetPid(w, kAXErrorCannotComplete);
    EXPECT_EQ(AXWindow(w).bundleIdentifier(), std::nullopt);
}

TEST_F(AXWindowTest, AClosedWindowYieldsNothingAndIgnoresWrites) {
    auto w = sim.addWindow(kEditor, {0, 0, 100, 100});
    // A live window in this state would make prepareForResize() return true, so the false below
    // comes from the failed read.
    w->minimized = true;
    AXWindow window(w);
    AXWindow(w).apply({5, 5}, {50, 50});
    sim.ax().close(w);
    sim.advance(1);  // the pending re-write meets a closed window
    EXPECT_EQ(window.frameInAX(), std::nullopt);
    EXPECT_EQ(window.pid(), std::nullopt);
    EXPECT_FALSE(window.prepareForResize());
    window.apply({1, 1}, {10, 10});
    sim.advance(1);
    // The write is still attempted and logged, with the refusal as its result; apply() itself
    // reports nothing.
    EXPECT_EQ(sim.ax().writes().back().result, kAXErrorInvalidUIElement);
}

}  // namespace
}  // namespace kestro
