/*
 * Drives the shared WindowManager on a simulated platform and checks window frames, recorded
 * accessibility writes, outcomes and the restore record. A typical test focuses a window, performs
 * an action, then calls settle(), because some writes come later in simulated time. Expected
 * layouts are taken from Geometry::axFrame through target(), so what is tested is the choice of
 * window, screen and moment, not the layout arithmetic. Window frames count y downwards from the
 * top left, while screens and the pointer count y upwards.
 */
#include "layout/WindowManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layout/Geometry.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppSettings.h"

namespace kestro {
namespace {

using L = LayoutAction;

constexpr int32_t kEditor = 100;
constexpr int32_t kBrowser = 200;

// Primary 1440x900 with a 25-point top strip and a 70-point dock, and a second display to its
// right that reaches 180 points lower.
const Screen kPrimary{"primary", {0, 0, 1440, 900}, {0, 70, 1440, 805}};
// With y pointing up, -180 lies 180 points below the primary's bottom edge, and -180 + 1080 = 900
// puts both top edges level. The visible part ends at -180 + 1055 = 875, which leaves 25 points
// free at the top here too.
const Screen kRight{"right", {1440, -180, 1920, 1080}, {1440, -180, 1920, 1055}};

// Gives each test two displays and two applications. WindowManager and AppSettings are reached
// through shared(), so the tests rely on a new SimPlatform beginning without a restore record or
// ignored applications.
class WindowManagerTest : public ::testing::Test {
protected:
    WindowManagerTest() {
        sim.screens().setScreens({kPrimary, kRight});
        sim.addApp(kEditor, "org.example.editor");
        sim.addApp(kBrowser, "org.example.browser");
    }

    // Adds a further window and gives it the focus; earlier windows of the application stay open.
    // The returned pointer shows the frame as later writes change it.
    SimElementPtr focusedWindow(int32_t pid, Rect axFrame) {
        auto w = sim.addWindow(pid, axFrame);
        sim.focus(w);
        return w;
    }
    // Leaves the choice of screen to the manager and drops the outcome; tests that need either one
    // call WindowManager directly.
    void perform(const WindowAction& a) { WindowManager::shared().perform(a, std::nullopt); }
    // Runs every delayed write.
    void settle() { sim.advance(1); }
    // The expected frame in window coordinates, so it can be compared with a window's frame
    // directly.
    Rect target(L action, const Screen& screen) {
        AXFrame f = Geometry::axFrame(action, screen);
        return {f.position, f.size};
    }

    // A test may create a second platform while this one lives. The commands then act on the
    // second, and on this one again once the second is gone.
    SimPlatform sim;
};

TEST_F(WindowManagerTest, PermissionGatePromptsAndDropsTheCommandOnlyWhenBothTestsFail) {
    struct Case {
        bool trusted, canControl;
    };
    // Either permission test is enough: with trusted false and canControl true the commands still
    // act.
    for (auto [trusted, canControl] :
         std::vector<Case>{{true, true}, {false, true}, {false, false}}) {
        SCOPED_TRACE(std::to_string(trusted) + std::to_string(canControl));
        // A new platform for each row starts the prompt count and the write list afresh.
        SimPlatform fresh;
        fresh.addApp(kEditor);
        auto w = fresh.addWindow(kEditor, {0, 25, 300, 300});
        fresh.focus(w);
        fresh.ax().setTrusted(trusted);
        fresh.ax().setAPIDisabled(!canControl);
        for (auto action : {WindowAction::layout(L::leftHalf), WindowAction::nextDisplay(),
                            WindowAction::restore()})
            WindowManager::shared().perform(action, std::nullopt);
        WindowManager::shared().apply(L::maximize, std::nullopt);
        const bool allowed = trusted || canControl;
        // Three perform calls and one apply make four prompts, since each refused command asks
        // again.
        EXPECT_EQ(fresh.ax().promptCount(), allowed ? 0 : 4);
        // The clock has not moved, so the writes seen here are those made at once.
        EXPECT_EQ(fresh.ax().writesOf("AXSize").empty(), !allowed);
    }
}

// The command line reports these; the menu and the shortcuts ignore them.
TEST_F(WindowManagerTest, EachCommandReportsWhetherItActedAndWhyNot) {
    using O = WindowManager::Outcome;
    struct Case {
        const char* name;
        // Runs after the window has the focus, so it can alter that window, its application or the
        // displays.
        std::function<void(SimPlatform&, const SimElementPtr&)> setUp;
        WindowAction action;
        O expected;
    };
    const auto none = [](SimPlatform&, const SimElementPtr&) {};
    const auto oneDisplay = [](SimPlatform& p, const SimElementPtr&) {
        p.screens().setScreens({kPrimary});
    };
    // Only the writes are set to fail, with the error for an element that no longer exists, so the
    // manager finds out that the window is gone when it tries to change it.
    const auto gone = [](SimPlatform& p, const SimElementPtr& w) {
        for (const char* attribute : {"AXSize", "AXPosition"})
            p.ax().failWrite(w, attribute, kAXErrorInvalidUIElement);
    };
    // A minimised window reports done although its layout comes later. At (9000, 9000) the
    // window's centre is on no display, and a display move, which needs a display to start from,
    // reports noDisplay.
    const std::vector<Case> cases = {
        {"layout", none, WindowAction::layout(L::leftHalf), O::done},
        {"minimisedLaidOutLater", [](SimPlatform&, const SimElementPtr& w) { w->minimized = true; },
         WindowAction::layout(L::leftHalf), O::done},
        {"nextDisplay", none, WindowAction::nextDisplay(), O::done},
        {"noWindowManager",
         [](SimPlatform& p, const SimElementPtr&) {
             p.ax().setTrusted(false);
             p.ax().setAPIDisabled(true);
         },
         WindowAction::layout(L::leftHalf), O::noWindowManager},
        {"noWindow", [](SimPlatform& p, const SimElementPtr&) { p.ax().quit(kEditor); },
         WindowAction::layout(L::leftHalf), O::noActiveWindow},
        {"windowGoneUnderLayout", gone, WindowAction::layout(L::leftHalf), O::noActiveWindow},
        {"windowGoneUnderMove", gone, WindowAction::nextDisplay(), O::noActiveWindow},
        {"ignored",
         [](SimPlatform&, const SimElementPtr&) {
             AppSettings::shared().toggleIgnore("org.example.editor");
         },
         WindowAction::layout(L::leftHalf), O::windowIgnored},
        {"nothingToRestore", none, WindowAction::restore(), O::nothingToRestore},
        {"oneDisplayNext", oneDisplay, WindowAction::nextDisplay(), O::onlyOneDisplay},
        {"oneDisplayPrevious", oneDisplay, WindowAction::previousDisplay(), O::onlyOneDisplay},
        {"windowOffEveryDisplay",
         [](SimPlatform&, const SimElementPtr& w) {
             w->frame = {9000, 9000, 100, 100};
         },
         WindowAction::nextDisplay(), O::noDisplay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ignored row toggles the editor's identifier. Later rows use the same identifier and
        // expect other outcomes, so they depend on a new platform starting without that setting.
        SimPlatform fresh;
        fresh.screens().setScreens({kPrimary, kRight});
        fresh.addApp(kEditor, "org.example.editor");
        auto w = fresh.addWindow(kEditor, {50, 60, 500, 400});
        fresh.focus(w);
        c.setUp(fresh, w);
        EXPECT_EQ(WindowManager::shared().perform(c.action, std::nullopt), c.expected);
    }

    // Restore acts once after a layout, then has nothing left.
    focusedWindow(kEditor, {50, 60, 500, 400});
    EXPECT_EQ(WindowManager::shared().perform(WindowAction::layout(L::center), std::nullopt),
              O::done);
    // No time passes between these calls, so it is the restore itself that uses up the record, not
    // a delayed write.
    EXPECT_EQ(WindowManager::shared().perform(WindowAction::restore(), std::nullopt), O::done);
    EXPECT_EQ(WindowManager::shared().perform(WindowAction::restore(), std::nullopt),
              O::nothingToRestore);
    // The reason is a C string, so its characters are compared and not its address.
    EXPECT_STREQ(WindowManager::reason(O::nothingToRestore), "nothing to restore");
}

TEST_F(WindowManagerTest, LayoutUsesTheWindowsOwnScreenThenThePointerThenTheMainScreen) {
    struct Case {
        const char* name;
        Rect window;    // top-left-origin coordinates
        Point pointer;  // app coordinates
        std::optional<Screen> main;
        std::optional<Screen> passed;
        std::optional<Screen> expected;  // none: nothing is written
    };
    const Rect onRight{2000, 100, 400, 300}, nowhere{9000, 9000, 100, 100};
    const Point pointerLeft{100, 100}, pointerRight{2000, 100}, pointerNowhere{-5000, 0};
    // The order is passed screen, the window's own, the pointer's, then the main one. Each row
    // makes a later choice disagree where one exists: in the pointer row the main screen is the
    // primary, so landing on the right display can only come from the pointer.
    for (const auto& c : std::vector<Case>{
             {"ownScreen", onRight, pointerLeft, kPrimary, std::nullopt, kRight},
             {"passedScreenWins", onRight, pointerLeft, kPrimary, kPrimary, kPrimary},
             {"pointer", nowhere, pointerRight, kPrimary, std::nullopt, kRight},
             {"main", nowhere, pointerNowhere, kRight, std::nullopt, kRight},
             {"none", nowhere, pointerNowhere, std::nullopt, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        sim.screens().setMouseLocation(c.pointer);
        sim.screens().setMainScreen(c.main);
        auto w = focusedWindow(kEditor, c.window);
        WindowManager::shared().apply(L::leftHalf, c.passed);
        settle();
        // With no screen to use, the window must keep the frame it had.
        EXPECT_EQ(w->frame, c.expected ? target(L::leftHalf, *c.expected) : c.window);
    }
}

TEST_F(WindowManagerTest, AnUnreadableFrameStillLaysOutOnThePointersScreenButSavesNothing) {
    auto w = focusedWindow(kEditor, {0, 25, 300, 300});
    // The window stands on the primary display and the pointer on the right one, so ending up on
    // the right shows that the frame played no part in the choice.
    sim.ax().failRead(w, "AXPosition", kAXErrorCannotComplete);
    sim.screens().setMouseLocation({2000, 0});
    perform(WindowAction::layout(L::maximize));
    settle();
    EXPECT_EQ(w->frame, target(L::maximize, kRight));
    // Without a known frame there is nothing to go back to, so no record is made.
    EXPECT_EQ(WindowManager::shared().restoreRecord(), std::nullopt);
}

TEST_F(WindowManagerTest, RestoreReturnsTheFrameFromBeforeTheFirstLayoutOfThatApplication) {
    const Rect original{50, 60, 500, 400};
    auto a = focusedWindow(kEditor, original);
    perform(WindowAction::layout(L::leftHalf));
    perform(WindowAction::layout(L::rightHalf));  // the record keeps the first frame
    settle();
    EXPECT_EQ(a->frame, target(L::rightHalf, kPrimary));
    perform(WindowAction::restore());
    settle();
    EXPECT_EQ(a->frame, original);
    EXPECT_EQ(WindowManager::shared().restoreRecord(), std::nullopt);

    // No layout gives this frame, so a second restore would show as a change.
    a->frame = {1, 2, 3, 4};
    perform(WindowAction::restore());  // nothing left to restore
    settle();
    EXPECT_EQ(a->frame, Rect(1, 2, 3, 4));
}

TEST_F(WindowManagerTest, TheRecordBelongsToTheLastApplicationLaidOut) {
    auto a = focusedWindow(kEditor, {50, 60, 500, 400});
    perform(WindowAction::layout(L::leftHalf));
    auto b = focusedWindow(kBrowser, {70, 80, 600, 500});
    perform(WindowAction::layout(L::rightHalf));
    settle();
    // One record serves all applications: the browser's layout has replaced the editor's saved
    // (50, 60, 500, 400).
    EXPECT_EQ(WindowManager::shared().restoreRecord(),
              (WindowManager::RestoreRecord{kBrowser, {70, 80, 600, 500}}));

    sim.focus(a);
    perform(WindowAction::restore());  // another application's record stays
    settle();
    EXPECT_EQ(a->frame, target(L::leftHalf, kPrimary));
    ASSERT_TRUE(WindowManager::shared().restoreRecord());

    // Any window of the recorded application takes the saved frame.
    auto b2 = focusedWindow(kBrowser, {0, 25, 10, 10});
    perform(WindowAction::restore());
    settle();
    EXPECT_EQ(b2->frame, Rect(70, 80, 600, 500));
    // The window that was laid out stays where it is, because restore acts on the focused one.
    EXPECT_EQ(b->frame, target(L::rightHalf, kPrimary));
}

TEST_F(WindowManagerTest, AMinimisedWindowIsRestoredAtOnceAndLaidOutAQuarterSecondLater) {
    const Rect original{50, 60, 500, 400};
    auto w = focusedWindow(kEditor, original);
    w->minimized = true;
    perform(WindowAction::layout(L::leftHalf));
    EXPECT_FALSE(w->minimized);
    EXPECT_TRUE(sim.ax().writesOf("AXSize").empty());
    // The original is saved when the command is given, not when the delayed layout runs.
    EXPECT_EQ(WindowManager::shared().restoreRecord()->original, original);

    // The dock moved before the layout ran: the new visible frame counts.
    Screen moved = kPrimary;
    moved.visibleFrame = {0, 0, 1440, 875};
    sim.screens().setScreens({moved, kRight});
    // Stops a millisecond short of the quarter second, and the next step completes it: 0.249 +
    // 0.001 = 0.25.
    sim.advance(0.249);
    EXPECT_TRUE(sim.ax().writesOf("AXSize").empty());
    sim.advance(0.001);
    EXPECT_EQ(w->frame, target(L::leftHalf, moved));
    EXPECT_DOUBLE_EQ(sim.ax().writesOf("AXSize").front().time, 0.25);
}

TEST_F(WindowManagerTest, ADelayedLayoutIsDroppedWhenItsDisplayOrWindowIsGone) {
    auto w = focusedWindow(kEditor, {2000, 100, 400, 300});
    // Full screen delays the layout as minimising does. The window's display is removed during the
    // wait, and the layout is then dropped instead of falling back to the primary display.
    w->fullScreen = true;
    perform(WindowAction::layout(L::leftHalf));
    sim.screens().setScreens({kPrimary});
    settle();
    EXPECT_TRUE(sim.ax().writesOf("AXSize").empty());

    auto v = focusedWindow(kEditor, {0, 25, 300, 300});
    v->minimized = true;
    perform(WindowAction::layout(L::leftHalf));
    sim.ax().close(v);
    settle();
    // The write list was not cleared in between, so it covers both parts of the test.
    EXPECT_TRUE(sim.ax().writesOf("AXSize").empty());
}

TEST_F(WindowManagerTest, DisplayMovesKeepPlaceAndSizeInProportion) {
    struct Case {
        // Given with y pointing up and flipped before use, whereas expected is already in window
        // coordinates.
        Rect appKitFrame;
        AXFrame expected;
    };
    // From (0, 0, 1440, 875) to (1440, -180, 1920, 1055), primary height 900.
    const Screen from{"from", {0, 0, 1440, 900}, {0, 0, 1440, 875}};
    const Screen to{"to", {1440, -180, 1920, 1080}, {1440, -180, 1920, 1055}};
    sim.screens().setScreens({from, to});
    // Widths scale by 1920 / 1440 and heights by 1055 / 875. In the second row x is 1440 + 133.3 =
    // 1573 and the width 1067. The bottom edge lies at -180 + 241.1 = 61.1 and the height is
    // 723.4, so the top is 900 - 784.6 = 115.4, written as 115. Rounding before the flip would
    // give 900 - (61 + 723) = 116.
    for (const auto& c : std::vector<Case>{{{0, 0, 720, 875}, {{1440, 25}, {960, 1055}}},
                                           {{100, 200, 800, 600}, {{1573, 115}, {1067, 723}}}}) {
        auto w = focusedWindow(kEditor, Geometry::flip(c.appKitFrame));
        perform(WindowAction::nextDisplay());
        settle();
        EXPECT_EQ(w->frame, Rect(c.expected.position, c.expected.size));
    }
    // Unlike a layout, a display move saves no frame for restore.
    EXPECT_EQ(WindowManager::shared().restoreRecord(), std::nullopt);
}

TEST_F(WindowManagerTest, DisplayMovesFollowListOrderAndWrapAround) {
    const Screen a{"a", {0, 0, 1000, 900}, {0, 0, 1000, 900}};
    const Screen b{"b", {-1000, 0, 1000, 900}, {-1000, 0, 1000, 900}};
    const Screen c{"c", {1000, 0, 1000, 900}, {1000, 0, 1000, 900}};
    // The list order a, b, c differs from the order from left to right, b, a, c. From c, next
    // wraps to a and previous goes to b; going by position would give the opposite. All displays
    // have one size, so the window keeps its offset of 100: x becomes 0 + 100 or -1000 + 100.
    sim.screens().setScreens({a, b, c});
    const Rect onC{1100, 100, 200, 200};
    auto w = focusedWindow(kEditor, onC);
    perform(WindowAction::nextDisplay());
    settle();
    EXPECT_EQ(w->frame.origin.x, 100);  // to a
    // Puts the window back on c, so that both directions start from the same place.
    w->frame = onC;
    perform(WindowAction::previousDisplay());
    settle();
    EXPECT_EQ(w->frame.origin.x, -900);  // to b
}

TEST_F(WindowManagerTest, DisplayMovesDoNothingWithoutASourceDisplay) {
    struct Case {
        const char* name;
        std::vector<Screen> screens;
        Rect window;
    };
    // The visible width is zero, so the window's place cannot be expressed as a share of it.
    const Screen flat{"flat", {0, 0, 1440, 900}, {0, 0, 0, 900}};
    for (const auto& c :
         std::vector<Case>{{"oneDisplay", {kPrimary}, {0, 25, 300, 300}},
                           {"centreOutside", {kPrimary, kRight}, {9000, 9000, 100, 100}},
                           {"degenerateVisibleFrame", {flat, kRight}, {0, 25, 300, 300}}}) {
        SCOPED_TRACE(c.name);
        sim.screens().setScreens(c.screens);
        sim.screens().setMouseLocation({2000, 0});  // no fallback to the pointer here
        auto w = focusedWindow(kEditor, c.window);
        perform(WindowAction::nextDisplay());
        settle();
        EXPECT_EQ(w->frame, c.window);
    }
    // The frames alone would not reveal a write that repeats the old values; the list of writes
    // does.
    EXPECT_TRUE(sim.ax().writes().empty());
}

TEST_F(WindowManagerTest, IgnoredApplicationsAreLeftAloneByEveryCommand) {
    auto w = focusedWindow(kEditor, {50, 60, 500, 400});
    perform(WindowAction::layout(L::leftHalf));
    const auto record = WindowManager::shared().restoreRecord();
    // Lets the layout's delayed writes finish before the list is cleared. Otherwise they would
    // land during the later settle() and look like writes by the ignored commands.
    settle();
    sim.ax().clearWrites();

    AppSettings::shared().toggleIgnore("org.example.editor");
    for (const auto& action : WindowAction::all()) perform(action);
    WindowManager::shared().apply(L::center, kRight);
    settle();
    EXPECT_TRUE(sim.ax().writes().empty());
    // The loop above includes restore, so an unchanged record shows that an ignored application
    // does not use it up either.
    EXPECT_EQ(WindowManager::shared().restoreRecord(), record);

    // An application without an identifier is never ignored.
    sim.addApp(300);
    auto anonymous = focusedWindow(300, {0, 25, 10, 10});
    perform(WindowAction::layout(L::maximize));
    settle();
    EXPECT_EQ(anonymous->frame, target(L::maximize, kPrimary));
}

TEST_F(WindowManagerTest, RefusedWritesAndVanishedWindowsCauseNoHarm) {
    auto w = focusedWindow(kEditor, {50, 60, 500, 400});
    // Only the size is refused, so the layout succeeds in part.
    sim.ax().failWrite(w, "AXSize", kAXErrorCannotComplete);
    perform(WindowAction::layout(L::leftHalf));
    settle();
    const Rect half = target(L::leftHalf, kPrimary);
    EXPECT_EQ(w->frame, Rect(half.origin, Size{500, 400}));  // the position still lands
    // The record is kept even though the layout did not fully succeed.
    EXPECT_EQ(WindowManager::shared().restoreRecord()->original, Rect(50, 60, 500, 400));

    perform(WindowAction::layout(L::rightHalf));
    sim.ax().close(w);  // closes while its re-write is pending
    settle();
    // No window of the editor is left, so these commands have nothing to act on; the record must
    // outlast them, restore included.
    for (const auto& action : WindowAction::all()) perform(action);
    settle();
    EXPECT_EQ(WindowManager::shared().restoreRecord()->pid, kEditor);
}

// A plan is the frame a command would write now, worked out without writing or keeping
// anything: each command then gives the window exactly its plan.
TEST_F(WindowManagerTest, PlansAreWhatTheCommandsWriteAndChangeNothing) {
    const Rect original{50, 60, 500, 400};
    auto w = focusedWindow(kEditor, original);
    for (const auto& action : WindowAction::all()) {
        // Each action starts from the same frame, since the previous one may have left the window
        // on another display.
        w->frame = original;
        sim.ax().clearWrites();
        const auto record = WindowManager::shared().restoreRecord();
        // The plan has to be taken before the command runs, because a display move is worked out
        // from the current frame.
        const auto plan = WindowManager::shared().plan(action);
        EXPECT_TRUE(sim.ax().writes().empty()) << action.id();
        EXPECT_EQ(WindowManager::shared().restoreRecord(), record) << action.id();
        perform(action);
        settle();
        // Compared after settle(), so delayed writes have to agree with the plan as well.
        if (plan)
            EXPECT_EQ(w->frame, Rect(plan->frame.position, plan->frame.size)) << action.id();
        else
            EXPECT_EQ(w->frame, original) << action.id() << " has no plan yet moved the window";
    }
    // Restore has a plan while the application has a frame to go back to.
    EXPECT_FALSE(WindowManager::shared().plan(WindowAction::restore()));
    // Restore is the last action in all(), so the loop has used up the record and left the window
    // at its original frame. This layout saves that frame anew.
    perform(WindowAction::layout(L::leftHalf));
    const auto back = WindowManager::shared().plan(WindowAction::restore());
    ASSERT_TRUE(back);
    EXPECT_EQ(Rect(back->frame.position, back->frame.size), original);
}

// No plan where a command does more than write one frame, or nothing; planning leaves the
// window's state alone.
TEST_F(WindowManagerTest, NoPlanForMinimisedOrIgnoredWindows) {
    auto w = focusedWindow(kEditor, {50, 60, 500, 400});
    w->minimized = true;
    EXPECT_FALSE(WindowManager::shared().plan(WindowAction::layout(L::leftHalf)));
    // Planning must not bring the window back, as the command itself would.
    EXPECT_TRUE(w->minimized);
    // Leaves being ignored as the reason for the missing plans below.
    w->minimized = false;
    AppSettings::shared().toggleIgnore("org.example.editor");
    for (const auto& action : WindowAction::all())
        EXPECT_FALSE(WindowManager::shared().plan(action)) << action.id();
}

}  // namespace
}  // namespace kestro
