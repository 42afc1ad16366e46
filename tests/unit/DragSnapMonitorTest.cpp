/*
 * Feeds simulated mouse events to the shared drag-snap monitor and checks which window frame,
 * preview panel and tracking state result. A press on a title bar starts tracking, each drag looks
 * up a snap zone and stores it as the pending target, and the release moves the window there.
 * Mouse points and screens use a bottom-left origin, while window frames use a top-left one, so
 * expected frames pass through Geometry. The fixture sets up screens, app and window before it
 * starts the monitor. Tables of points then pin the exact limits of the zones and of the title
 * bar.
 */
#include "input/DragSnapMonitor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "layout/Geometry.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppSettings.h"

namespace kestro {
namespace {

using Type = MouseEventType;

// Two screens side by side: the primary 1440 x 900 and a taller one to its right whose top is
// level with the primary's.
const Screen kMain{"main", Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805)};
// Its bottom is at -124 and -124 + 1024 = 900, so the extra height hangs below the primary. It
// spans x = 1440 to 2720. Unlike on kMain, the visible frame equals the full one.
const Screen kRight{"right", Rect(1440, -124, 1280, 1024), Rect(1440, -124, 1280, 1024)};

// The editor window's frame in top-left-origin coordinates: its top edge is at y = 100, so in
// the app's space a press d points below that edge is at y = 800 - d.
const Rect kWindowFrame(200, 100, 600, 400);
// The default gives (400, 770), well inside the 40-point band and far from any snap zone, so a
// press or release there never selects a target by itself.
Point titleBar(double below = 30) {
    return {400, 800 - below};
}

class DragSnapMonitorTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so start() finds a live simulated
    // platform to install its monitors on.
    DragSnapMonitorTest() {
        sim.screens().setScreens({kMain, kRight});
        sim.addApp(42, "com.example.editor");
        window = sim.addWindow(42, kWindowFrame);
        sim.focus(window);
        DragSnapMonitor::shared().start();
    }

    // May be null as long as no preview has been shown. The two helpers below read that as hidden
    // and as zero draws, so tests can call them before the first drag.
    SimOverlayPanel* panel() { return sim.lastOverlayPanel(); }
    bool previewVisible() { return panel() && panel()->visible; }
    int previewDraws() { return panel() ? panel()->displayCount : 0; }
    // The frame a snap should leave, in the window's own top-left coordinates. For topLeft on
    // kMain that is origin (0, 25) and size 720 x 403. Taking it from Geometry means these tests
    // check which action and screen were applied, not the arithmetic.
    Rect axRect(LayoutAction action, const Screen& screen) {
        const AXFrame f = Geometry::axFrame(action, screen);
        return Rect(f.position, f.size);
    }

    SimPlatform sim;
    // Tests read its frame to see whether a snap happened, and write the frame back to reuse the
    // window for another script.
    SimElementPtr window;
};

// The fixture has already called start(), so the call here is the second one. A mask list with
// exactly one entry shows that it added nothing.
TEST_F(DragSnapMonitorTest, StartInstallsOneGlobalAndOneLocalMonitorOnce) {
    DragSnapMonitor::shared().start();
    EXPECT_EQ(sim.eventMonitors().globalMasks(), std::vector<uint64_t>{70});
    EXPECT_EQ(sim.eventMonitors().localMasks(), std::vector<uint64_t>{70});

    // The local monitor hands the event back unchanged.
    sim.screens().setMouseLocation(titleBar());
    // The event is given only a type, so the press is placed by the mouse location set just
    // before. Without that line the tracking check below would depend on wherever the pointer was.
    const MouseEvent out = sim.eventMonitors().inject({Type::leftMouseDown}, true);
    EXPECT_EQ(out.type, Type::leftMouseDown);
    EXPECT_TRUE(DragSnapMonitor::shared().tracking());
}

// Does not use the fixture, whose constructor would start the monitor before refusal is switched
// on. The second start() must install both monitors, so a refused attempt may not be remembered as
// a successful one.
TEST(DragSnapMonitorStartTest, RefusedMonitorsAreLeftOutAndStartCanBeRetried) {
    SimPlatform sim;
    sim.eventMonitors().setRefuseMonitors(true);
    DragSnapMonitor::shared().start();
    EXPECT_EQ(sim.eventMonitors().globalCount(), 0u);
    sim.eventMonitors().setRefuseMonitors(false);
    DragSnapMonitor::shared().start();
    EXPECT_EQ(sim.eventMonitors().globalCount(), 1u);
    EXPECT_EQ(sim.eventMonitors().localCount(), 1u);
}

TEST_F(DragSnapMonitorTest, SnapTargetZones) {
    // An empty action means the point has no target; the screen is then not compared.
    struct Case {
        Point at;
        std::optional<LayoutAction> action;
        std::string screen;
    };
    using enum LayoutAction;
    // Corners reach 70 points along both axes and edges reach 6, limits included. At (1370, 830)
    // the distances are 1440 - 1370 = 70 and 900 - 830 = 70, so it is a corner; at (1434, 450) the
    // right edge is 6 away. Distances are taken from the full frame: (700, 6) is a hit although
    // kMain's visible frame only starts at y = 70. On kRight, (2000, -120) is 4 above the bottom
    // at -124.
    const std::vector<Case> cases = {
        {{70, 830}, topLeft, "main"},  // exactly 70 from the left and from the top
        {{70.5, 830}, std::nullopt, ""},
        {{70, 829.5}, std::nullopt, ""},
        {{1370, 830}, topRight, "main"},
        {{70, 70}, bottomLeft, "main"},
        {{1370, 70}, bottomRight, "main"},
        {{0, 0}, bottomLeft, "main"},
        {{6, 450}, leftHalf, "main"},
        {{6.5, 450}, std::nullopt, ""},
        {{1434, 450}, rightHalf, "main"},
        {{700, 894}, maximize, "main"},  // the top edge maximises
        {{700, 893.5}, std::nullopt, ""},
        {{700, 6}, bottomHalf, "main"},
        {{3, 60}, bottomLeft, "main"},  // corners before edges
        {{700, 450}, std::nullopt, ""},
        {{-2, 450}, leftHalf, "main"},     // the 2-point margin of screen lookup
        {{-3, 450}, std::nullopt, ""},     // on no screen
        {{1440, 450}, rightHalf, "main"},  // the shared edge belongs to the first screen
        {{1510, 830}, topLeft, "right"},
        {{2716, 400}, rightHalf, "right"},
        {{2000, -120}, bottomHalf, "right"},  // the full frame, not the visible one
        {{2000, 400}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto target = DragSnapMonitor::shared().snapTarget(c.at);
        SCOPED_TRACE(testing::Message() << "at (" << c.at.x << ", " << c.at.y << ")");
        // Must stop the test on a mismatch: once both sides agree on presence, a non-empty target
        // guarantees that *c.action may be read below.
        ASSERT_EQ(target.has_value(), c.action.has_value());
        if (!target) continue;
        EXPECT_EQ(LayoutActions::rawValue(target->action), LayoutActions::rawValue(*c.action));
        EXPECT_EQ(target->screen.id, c.screen);
    }
}

TEST_F(DragSnapMonitorTest, TitleBarBand) {
    // Hit-testing is pinned to the window so that the band itself is what is tested, also where
    // it reaches beyond the window's frame.
    sim.ax().setElementAtPoint(window);
    struct Case {
        Point ax;  // top-left-origin point
        bool onBand;
    };
    // The window covers x = 200 to 800 with its top at y = 100. The band runs from 4 points above
    // the top to 40 below it, 96 to 140, and 2 points past either side, 198 to 802. Both ends of
    // each range belong to it.
    const std::vector<Case> cases = {
        {{400, 130}, true},    {{400, 140}, true},   {{400, 141}, false},
        {{400, 96}, true},     {{400, 95.5}, false}, {{198, 110}, true},
        {{197.5, 110}, false}, {{802, 110}, true},   {{802.5, 110}, false},
    };
    for (const Case& c : cases) {
        // Flips the point into the app's space with the primary's height of 900: y = 130 becomes
        // 770.
        const Point at{c.ax.x, 900 - c.ax.y};
        EXPECT_EQ(DragSnapMonitor::shared().isWindowTitleBar(at), c.onBand)
            << "(" << c.ax.x << ", " << c.ax.y << ")";
    }
}

// Each check changes one condition while the others would still allow a hit, so the steps depend
// on their order.
TEST_F(DragSnapMonitorTest, TitleBarNeedsAWindowWithAReadableFrameOfAnAppNotIgnored) {
    EXPECT_FALSE(DragSnapMonitor::shared().isWindowTitleBar({1000, 800}));  // desktop

    AppSettings::shared().setIgnoredBundleIDs({"com.example.editor"});
    EXPECT_FALSE(DragSnapMonitor::shared().isWindowTitleBar(titleBar()));

    // A window whose application has no identifier is never ignored.
    auto anonymous = sim.addWindow(7, Rect(900, 300, 300, 300));
    // Process 7 was never registered with addApp, so it has no bundle identifier to match the
    // list, which is still set here. The point flips to y = 310, 10 below this window's top edge.
    EXPECT_TRUE(DragSnapMonitor::shared().isWindowTitleBar({1000, 590}));

    // The list is emptied first so that only the failing position read can explain the next
    // refusal.
    AppSettings::shared().setIgnoredBundleIDs({});
    sim.ax().failRead(window, kAXPositionAttribute, kAXErrorCannotComplete);
    EXPECT_FALSE(DragSnapMonitor::shared().isWindowTitleBar(titleBar()));
}

// The draw count shows when the target is considered new. Moving within the top-left corner keeps
// it at 1 and entering the top edge makes it 2. Leaving every zone clears the pending target, so
// coming back to the same corner draws again and gives 3.
TEST_F(DragSnapMonitorTest, DragPreviewsEachZoneOnceAndReleaseSnaps) {
    sim.mouse(Type::leftMouseDown, titleBar());
    EXPECT_TRUE(DragSnapMonitor::shared().tracking());
    EXPECT_FALSE(previewVisible());

    sim.mouse(Type::leftMouseDragged, {700, 450});  // no zone
    EXPECT_FALSE(previewVisible());

    sim.mouse(Type::leftMouseDragged, {70, 830});
    // Stops here if there is no panel, because the next line dereferences it.
    ASSERT_TRUE(previewVisible());
    EXPECT_EQ(panel()->frame, Geometry::rect(LayoutAction::topLeft, kMain));
    EXPECT_EQ(previewDraws(), 1);

    sim.mouse(Type::leftMouseDragged, {20, 880});  // same zone
    sim.mouse(Type::leftMouseDragged, {0, 899});
    EXPECT_EQ(previewDraws(), 1);

    sim.mouse(Type::leftMouseDragged, {700, 897});
    EXPECT_EQ(panel()->frame, Geometry::rect(LayoutAction::maximize, kMain));
    EXPECT_EQ(previewDraws(), 2);

    sim.mouse(Type::leftMouseDragged, {700, 450});  // leaving every zone hides
    EXPECT_FALSE(previewVisible());
    EXPECT_FALSE(DragSnapMonitor::shared().pendingAction());
    EXPECT_FALSE(DragSnapMonitor::shared().pendingScreen());

    sim.mouse(Type::leftMouseDragged, {70, 830});
    EXPECT_TRUE(previewVisible());
    EXPECT_EQ(previewDraws(), 3);

    sim.mouse(Type::leftMouseUp, {70, 830});
    EXPECT_FALSE(previewVisible());
    EXPECT_FALSE(DragSnapMonitor::shared().tracking());
    EXPECT_EQ(window->frame, axRect(LayoutAction::topLeft, kMain));
}

// (1430, 880) is 10 from kMain's right edge and (2700, 880) is 20 from kRight's, so both mean
// topRight. A comparison of actions alone would leave the preview and the snap on the first
// screen.
TEST_F(DragSnapMonitorTest, SameZoneOnAnotherScreenIsANewTarget) {
    sim.mouse(Type::leftMouseDown, titleBar());
    sim.mouse(Type::leftMouseDragged, {1430, 880});
    EXPECT_EQ(panel()->frame, Geometry::rect(LayoutAction::topRight, kMain));
    sim.mouse(Type::leftMouseDragged, {2700, 880});
    EXPECT_EQ(panel()->frame, Geometry::rect(LayoutAction::topRight, kRight));
    EXPECT_EQ(previewDraws(), 2);

    sim.mouse(Type::leftMouseUp, {2700, 880});
    EXPECT_EQ(window->frame, axRect(LayoutAction::topRight, kRight));
}

// Scripts that must leave the window where it is.
TEST_F(DragSnapMonitorTest, ReleasesThatDoNotSnap) {
    struct Step {
        Type type;
        Point at;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // titleBar(41) flips to y = 141, one point past the band. In the "second release" script the
    // first release ends tracking without moving the window, since no zone was entered, and the
    // later drag and release then have no press behind them.
    const std::vector<Case> cases = {
        {"press 41 points below the top edge",
         {{Type::leftMouseDown, titleBar(41)},
          {Type::leftMouseDragged, {70, 830}},
          {Type::leftMouseUp, {70, 830}}}},
        {"press on the desktop",
         {{Type::leftMouseDown, {1000, 200}},
          {Type::leftMouseDragged, {70, 830}},
          {Type::leftMouseUp, {70, 830}}}},
        {"zone left before the release",
         {{Type::leftMouseDown, titleBar()},
          {Type::leftMouseDragged, {70, 830}},
          {Type::leftMouseDragged, {700, 450}},
          {Type::leftMouseUp, {700, 450}}}},
        {"release without a press", {{Type::leftMouseUp, {70, 830}}}},
        {"second release after a snap",
         {{Type::leftMouseDown, titleBar()},
          {Type::leftMouseUp, titleBar()},
          {Type::leftMouseDragged, {70, 830}},
          {Type::leftMouseUp, {70, 830}}}},
        {"a new press clears the pending target",
         {{Type::leftMouseDown, titleBar()},
          {Type::leftMouseDragged, {70, 830}},
          {Type::leftMouseDown, titleBar()},
          {Type::leftMouseUp, titleBar()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every script starts from the same frame, since titleBar() is computed from kWindowFrame
        // and would miss a window that had moved.
        window->frame = kWindowFrame;
        for (const Step& s : c.steps) sim.mouse(s.type, s.at);
        EXPECT_EQ(window->frame, kWindowFrame);
        EXPECT_FALSE(previewVisible());
        EXPECT_FALSE(DragSnapMonitor::shared().tracking());
    }
}

// The pending target is kept independently of the panel: with previews off, a point 3 above the
// bottom still records bottomHalf and the release uses it.
TEST_F(DragSnapMonitorTest, WithoutPreviewTheReleaseStillSnaps) {
    AppSettings::shared().setShowPreview(false);
    sim.mouse(Type::leftMouseDown, titleBar());
    sim.mouse(Type::leftMouseDragged, {700, 3});
    EXPECT_FALSE(previewVisible());
    EXPECT_EQ(DragSnapMonitor::shared().pendingAction(), LayoutAction::bottomHalf);
    sim.mouse(Type::leftMouseUp, {700, 3});
    EXPECT_EQ(window->frame, axRect(LayoutAction::bottomHalf, kMain));
}

// The ignore list takes effect at the press. Tracking never begins, so the drag into a corner has
// nothing to preview.
TEST_F(DragSnapMonitorTest, IgnoredApplicationIsNotTracked) {
    AppSettings::shared().toggleIgnore("com.example.editor");
    sim.mouse(Type::leftMouseDown, titleBar());
    sim.mouse(Type::leftMouseDragged, {70, 830});
    EXPECT_FALSE(DragSnapMonitor::shared().tracking());
    EXPECT_FALSE(previewVisible());
}

// While drag-to-snap is off or windows may not be controlled, no event changes anything, not
// even a release: a drag that was tracked before carries on once the gate opens again.
TEST_F(DragSnapMonitorTest, ClosedGateFreezesTheStateMachine) {
    // Calling set with false closes the gate and with true opens it again.
    struct Gate {
        const char* name;
        std::function<void(bool open)> set;
    };
    // The second gate has to switch off both the trust and the API, because either one left on
    // would still permit window control.
    const std::vector<Gate> gates = {
        {"drag-to-snap off", [](bool open) { AppSettings::shared().setDragSnapEnabled(open); }},
        {"no window control",
         [this](bool open) {
             sim.ax().setTrusted(open);
             sim.ax().setAPIDisabled(!open);
         }},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.name);
        window->frame = kWindowFrame;
        sim.mouse(Type::leftMouseDown, titleBar());
        sim.mouse(Type::leftMouseDragged, {70, 830});
        // Read per gate instead of written as a fixed number, since the earlier gate has already
        // drawn on this fixture.
        const int draws = previewDraws();

        g.set(false);
        // Each of these would leave a trace if it got through: the drag would redraw and change
        // the target to maximize, the release would snap and end tracking, and the desktop press
        // would drop the pending corner.
        sim.mouse(Type::leftMouseDragged, {700, 897});
        sim.mouse(Type::leftMouseUp, {700, 897});
        sim.mouse(Type::leftMouseDown, {1000, 200});
        EXPECT_EQ(previewDraws(), draws);
        EXPECT_TRUE(previewVisible());
        EXPECT_TRUE(DragSnapMonitor::shared().tracking());
        EXPECT_EQ(DragSnapMonitor::shared().pendingAction(), LayoutAction::topLeft);
        EXPECT_EQ(window->frame, kWindowFrame);

        g.set(true);
        sim.mouse(Type::leftMouseUp, {70, 830});
        EXPECT_EQ(window->frame, axRect(LayoutAction::topLeft, kMain));
    }
}

// Either test of window control is enough on its own.
TEST_F(DragSnapMonitorTest, UntrustedButAbleToControlWindowsStillSnaps) {
    // Only the trust is withdrawn; the API stays enabled, which is what still allows the snap.
    sim.ax().setTrusted(false);
    sim.mouse(Type::leftMouseDown, titleBar());
    sim.mouse(Type::leftMouseDragged, {1370, 70});
    sim.mouse(Type::leftMouseUp, {1370, 70});
    EXPECT_EQ(window->frame, axRect(LayoutAction::bottomRight, kMain));
}

}  // namespace
}  // namespace kestro
