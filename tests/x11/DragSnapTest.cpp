#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "BackendTest.h"
#include "FaultRig.h"
#include "input/PreviewWindow.h"
#include "platform/EventMonitors.h"

namespace kestro::x11test {
namespace {

// Swaps the first and third buttons, as for a left hand: the physical button 3 is then the logical
// left one that the window manager drags windows with.
bool leftHanded(X11Rig& rig) {
    return runTool(rig, {"xmodmap", "-display", rig.display(), "-e", "pointer = 3 2 1"});
}

std::optional<Frame> geometry(xcb_connection_t* c, xcb_window_t window) {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g) return std::nullopt;
    Frame f{g->x, g->y, g->width, g->height};
    std::free(g);
    return f;
}

std::vector<xcb_rectangle_t> shapeRectangles(xcb_connection_t* c, xcb_window_t window,
                                             xcb_shape_kind_t kind) {
    std::vector<xcb_rectangle_t> out;
    auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr);
    if (!r) return out;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
    out.assign(rects, rects + xcb_shape_get_rectangles_rectangles_length(r));
    std::free(r);
    return out;
}

bool shapeContains(const std::vector<xcb_rectangle_t>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const xcb_rectangle_t& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    });
}

// ---- The backend in this process: raw mouse events and the overlay window. ----

using DragBackendTest = BackendTest;

// Outside this program's windows the global monitors see the events, inside them the local ones;
// never both.
TEST_F(DragBackendTest, RawEventsReachGlobalOrLocalMonitorsAndMotionOnlyWithTheLeftButtonDown) {
    using T = MouseEventType;
    std::vector<T> global, local;
    EventMonitors& monitors = platform_->eventMonitors();
    const uint64_t mask = kLeftMouseDownMask | kLeftMouseUpMask | kLeftMouseDraggedMask;
    ASSERT_TRUE(
        monitors.addGlobalMonitor(mask, [&](const MouseEvent& e) { global.push_back(e.type); }));
    ASSERT_TRUE(monitors.addLocalMonitor(mask, [&](const MouseEvent& e) {
        local.push_back(e.type);
        return e;
    }));

    ASSERT_TRUE(moveTo(*rig_, 400, 400));
    // Moving and right-clicking give nothing; then one left drag of three steps. Motion counts
    // from when the press has been handled, as with a hand, which moves only after pressing.
    ASSERT_TRUE(xdotool(*rig_, {"mousemove_relative", "10", "10", "mousemove_relative", "10", "10",
                                "click", "3", "mousedown", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !global.empty(); }));
    ASSERT_TRUE(xdotool(
        *rig_, {"mousemove_relative", "5", "0", "mousemove_relative", "5", "0",
                "mousemove_relative", "5", "0", "mouseup", "1", "mousemove_relative", "5", "5"}));
    ASSERT_TRUE(pumpUntil([&] { return !global.empty() && global.back() == T::leftMouseUp; }));
    EXPECT_EQ(global, (std::vector<T>{T::leftMouseDown, T::leftMouseDragged, T::leftMouseDragged,
                                      T::leftMouseDragged, T::leftMouseUp}));
    EXPECT_TRUE(local.empty());

    QWidget own(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    own.setGeometry(700, 100, 200, 200);
    own.show();
    ASSERT_TRUE(pumpUntil([&] { return overlaysOf(*rig_, getpid()).size() == 1; }));
    ASSERT_TRUE(moveTo(*rig_, 800, 200));
    ASSERT_TRUE(pumpUntil([&] { return own.underMouse(); }));
    global.clear();
    ASSERT_TRUE(xdotool(*rig_, {"click", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !local.empty() && local.back() == T::leftMouseUp; }));
    EXPECT_EQ(local, (std::vector<T>{T::leftMouseDown, T::leftMouseUp}));
    EXPECT_TRUE(global.empty());
}

// Raw motion wakes the program only while the logical left button is held, and "left" follows
// the pointer mapping, also when it changes while the program runs.
TEST_F(DragBackendTest, RawMotionIsSelectedOnlyWhileTheLogicalLeftButtonIsHeld) {
    using T = MouseEventType;
    std::vector<T> events;
    ASSERT_TRUE(platform_->eventMonitors().addGlobalMonitor(
        kLeftMouseDownMask | kLeftMouseUpMask | kLeftMouseDraggedMask,
        [&](const MouseEvent& e) { events.push_back(e.type); }));
    auto* x11 = app_->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* own = x11->connection();
    const xcb_window_t root = rig_->root();
    // What this process has selected on the root for all master pointers.
    auto motionSelected = [&] {
        auto* r = xcb_input_xi_get_selected_events_reply(
            own, xcb_input_xi_get_selected_events(own, root), nullptr);
        if (!r) return false;
        bool motion = false;
        for (auto it = xcb_input_xi_get_selected_events_masks_iterator(r); it.rem;
             xcb_input_event_mask_next(&it)) {
            if (it.data->deviceid != XCB_INPUT_DEVICE_ALL_MASTER) continue;
            motion = motion ||
                     (*xcb_input_event_mask_mask(it.data) & XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
        }
        std::free(r);
        return motion;
    };
    ASSERT_TRUE(moveTo(*rig_, 400, 400));
    EXPECT_FALSE(motionSelected());
    ASSERT_TRUE(xdotool(*rig_, {"mousedown", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return events == std::vector<T>{T::leftMouseDown}; }));
    EXPECT_TRUE(motionSelected());
    ASSERT_TRUE(xdotool(*rig_, {"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_FALSE(motionSelected());

    ASSERT_TRUE(leftHanded(*rig_));
    events.clear();
    ASSERT_TRUE(xdotool(*rig_, {"click", "1", "mousedown", "3"}));
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    ASSERT_TRUE(xdotool(*rig_, {"mousemove_relative", "5", "0", "mouseup", "3"}));
    ASSERT_TRUE(pumpUntil([&] { return !events.empty() && events.back() == T::leftMouseUp; }));
    EXPECT_EQ(events, (std::vector<T>{T::leftMouseDown, T::leftMouseDragged, T::leftMouseUp}));
    EXPECT_FALSE(motionSelected());
}

TEST_F(DragBackendTest, OverlayIsUnmanagedOutlinedWithoutACompositorAndLetsClicksThrough) {
    xcb_connection_t* c = rig_->connection();
    // A window of the test's own under the overlay, listening for clicks.
    xcb_connection_t* probeConn = xcb_connect(rig_->display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(probeConn));
    const xcb_window_t probeRoot = xcb_setup_roots_iterator(xcb_get_setup(probeConn)).data->root;
    const xcb_window_t probe = xcb_generate_id(probeConn);
    const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(probeConn, XCB_COPY_FROM_PARENT, probe, probeRoot, 100, 100, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(probeConn, probe);
    xcb_flush(probeConn);

    // (100, 100, 400 x 300) in X coordinates is (100, 500, 400 x 300) bottom-left-origin.
    PreviewWindow::shared().show(Rect(100, kHeight - 400, 400, 300));
    std::vector<xcb_window_t> shown;
    ASSERT_TRUE(pumpUntil([&] { return (shown = overlaysOf(*rig_, getpid())).size() == 1; }));
    const xcb_window_t overlay = shown.front();
    EXPECT_EQ(geometry(c, overlay), (Frame{100, 100, 400, 300}));
    const auto clients = rig_->clientList();
    EXPECT_EQ(std::count(clients.begin(), clients.end(), overlay), 0);

    EXPECT_TRUE(shapeRectangles(c, overlay, XCB_SHAPE_SK_INPUT).empty());
    const auto bounding = shapeRectangles(c, overlay, XCB_SHAPE_SK_BOUNDING);
    EXPECT_TRUE(shapeContains(bounding, 5, 150));     // the outline on the left
    EXPECT_TRUE(shapeContains(bounding, 200, 294));   // and at the bottom
    EXPECT_FALSE(shapeContains(bounding, 200, 150));  // not the fill
    EXPECT_FALSE(shapeContains(bounding, 1, 1));      // nor the rounded corner

    ASSERT_TRUE(moveTo(*rig_, 104, 250));  // on the outline itself
    ASSERT_TRUE(xdotool(*rig_, {"click", "1"}));
    bool clicked = false;
    EXPECT_TRUE(waitUntil([&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(probeConn)) {
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS) clicked = true;
            std::free(e);
        }
        return clicked;
    }));
    xcb_disconnect(probeConn);

    PreviewWindow::shared().hide();
    EXPECT_TRUE(pumpUntil([&] { return overlaysOf(*rig_, getpid()).empty(); }));
}

// The preview lies exactly over its region in X pixels wherever the primary monitor is on the root
// and whatever scale Qt draws its own interface at.
struct OverlayCase {
    std::string name;
    X11Rig::Options root;
    std::vector<std::string> monitors;
    double qtScale;
    Rect region;  // in the app's space: origin at the primary's bottom-left, y up
    Frame expected;
};

void PrintTo(const OverlayCase& c, std::ostream* out) {
    *out << c.name;
}

class OverlayPlacementTest : public BackendTest, public ::testing::WithParamInterface<OverlayCase> {
protected:
    void SetUp() override {}
};

TEST_P(OverlayPlacementTest, OverlayCoversItsRegionOnTheServer) {
    const OverlayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.root, c.monitors, c.qtScale));
    PreviewWindow::shared().show(c.region);
    std::vector<xcb_window_t> shown;
    ASSERT_TRUE(pumpUntil([&] { return (shown = overlaysOf(*rig_, getpid())).size() == 1; }));
    EXPECT_TRUE(pumpUntil([&] {
        return geometry(rig_->connection(), shown.front()) == c.expected;
    })) << "overlay at "
        << geometry(rig_->connection(), shown.front()).value_or(Frame{});
    PreviewWindow::shared().hide();
}

// The primary P (1440 x 900) with a 1280 x 900 monitor L to its left.
const std::vector<std::string> kLeftOfPrimary = {"*P 1440/380x900/240+1280+0 screen",
                                                 "L 1280/338x900/270+0+0 none"};

INSTANTIATE_TEST_SUITE_P(
    Desktops, OverlayPlacementTest,
    ::testing::Values(
        OverlayCase{"primaryRightOfAnotherMonitor",
                    {2720, 900},
                    kLeftOfPrimary,
                    1,
                    Rect(0, 0, 720, 900),
                    Frame{1280, 0, 720, 900}},
        OverlayCase{
            "qtScaleTwo", {1440, 900}, {}, 2, Rect(720, 0, 720, 450), Frame{720, 450, 720, 450}},
        OverlayCase{"qtScaleTwoPrimaryRightOfAnotherMonitor",
                    {2720, 900},
                    kLeftOfPrimary,
                    2,
                    Rect(720, 450, 720, 450),
                    Frame{2000, 0, 720, 450}}),
    [](const ::testing::TestParamInfo<OverlayCase>& c) { return c.param.name; });

// ---- The real program, a window dragged by its title bar on each window manager. ----

struct DragCase {
    std::string name;
    int toX, toY;                       // where the pointer is released, X coordinates
    std::optional<std::string> region;  // where the window snaps, or none when it stays put
    bool leftHanded = false;            // buttons 1 and 3 swapped: the drag uses button 3
};

void PrintTo(const DragCase& c, std::ostream* out) {
    *out << c.name;
}

class DragSnapTest : public RigTest,
                     public ::testing::WithParamInterface<std::tuple<WindowManagerKind, DragCase>> {
};

TEST_P(DragSnapTest, DraggingTheTitleBarPreviewsAndSnapsOnRelease) {
    const auto& [wm, c] = GetParam();
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(wm)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    // Traced, so that the drag starts once kestro has handled the press, as a hand's would.
    setenv("KESTRO_TRACE", "1", 1);
    const bool started = rig.startKestro();
    unsetenv("KESTRO_TRACE");
    ASSERT_TRUE(started) << rig.error();
    // After kestro has started: it must follow a mapping that changes under it.
    if (c.leftHanded) {
        ASSERT_TRUE(leftHanded(rig));
    }
    const std::string button = c.leftHanded ? "3" : "1";
    const xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE) << rig.error();
    const auto start = rig.visibleFrame(window);
    ASSERT_TRUE(start);
    const auto extents = rig.cardinals(window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    ASSERT_GT(extents[2], 4u) << "no title bar";

    // Press in the middle of the title bar and drag.
    ASSERT_TRUE(moveTo(rig, start->x + start->width / 2, start->y + int(extents[2]) / 2));
    ASSERT_TRUE(xdotool(rig, {"mousedown", button}));
    ASSERT_TRUE(rig.waitForKestroLog("left button down handled"));
    ASSERT_TRUE(dragTo(rig, c.toX, c.toY));
    const int pid = rig.kestro().pid();

    std::optional<Frame> expected;
    if (c.region) expected = expectedRegion(*c.region, kWorkArea, kHeight);
    if (expected) {
        std::vector<xcb_window_t> shown;
        ASSERT_TRUE(waitUntil([&] { return (shown = overlaysOf(rig, pid)).size() == 1; }))
            << "no preview while the button is held";
        EXPECT_EQ(geometry(rig.connection(), shown.front()), *expected);
        // The server routes the pointer past the overlay to the window below.
        auto* q = xcb_query_pointer_reply(rig.connection(),
                                          xcb_query_pointer(rig.connection(), rig.root()), nullptr);
        ASSERT_TRUE(q);
        EXPECT_NE(q->child, shown.front());
        std::free(q);
    } else {
        EXPECT_TRUE(overlaysOf(rig, pid).empty());
    }
    const auto beforeRelease = rig.visibleFrame(window);
    ASSERT_TRUE(xdotool(rig, {"mouseup", button}));
    EXPECT_TRUE(waitUntil([&] { return overlaysOf(rig, pid).empty(); }));
    if (expected)
        EXPECT_TRUE(frameBecomes(window, *expected));
    else
        EXPECT_TRUE(staysTrue([&] { return rig.visibleFrame(window) == beforeRelease; }, 500ms));
}

using DragResultTest = RigTest;

// A window manager that ends its own move only after the program has written the snap (fluxbox
// on a busy machine) gives the window its old size back at the new place; the snap is written
// again and holds. Here the test plays that late end of the move.
TEST_F(DragResultTest, ALateEndOfTheManagersMoveDoesNotUndoTheSnap) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    setenv("KESTRO_TRACE", "1", 1);
    const bool started = rig.startKestro();
    unsetenv("KESTRO_TRACE");
    ASSERT_TRUE(started) << rig.error();
    const xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE) << rig.error();
    const auto start = rig.visibleFrame(window);
    const auto client = rig.clientFrame(window);
    ASSERT_TRUE(start && client);
    const auto extents = rig.cardinals(window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);

    ASSERT_TRUE(moveTo(rig, start->x + start->width / 2, start->y + int(extents[2]) / 2));
    ASSERT_TRUE(xdotool(rig, {"mousedown", "1"}));
    ASSERT_TRUE(rig.waitForKestroLog("left button down handled"));
    ASSERT_TRUE(dragTo(rig, 10, 10));
    ASSERT_TRUE(waitUntil([&] { return overlaysOf(rig, rig.kestro().pid()).size() == 1; }));
    ASSERT_TRUE(xdotool(rig, {"mouseup", "1"}));
    const Frame expected = expectedRegion("topLeft", kWorkArea, kHeight);
    ASSERT_TRUE(frameBecomes(window, expected));
    // Both writes of the snap are done (the second comes a moment after the first)...
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = rig.kestroLog();
        const auto first = log.find("Kestro: frame ");
        return first != std::string::npos &&
               log.find("Kestro: frame ", first + 1) != std::string::npos;
    }));

    // ...when the late end of the move comes: the client's old size, at the place the snap gave
    // the frame.
    xcb_client_message_event_t late{};
    late.response_type = XCB_CLIENT_MESSAGE;
    late.format = 32;
    late.window = window;
    late.type = rig.atom("_NET_MOVERESIZE_WINDOW");
    late.data.data32[0] = XCB_GRAVITY_NORTH_WEST | 0xF00 | (2 << 12);
    late.data.data32[1] = uint32_t(expected.x);
    late.data.data32[2] = uint32_t(expected.y);
    late.data.data32[3] = uint32_t(client->width);
    late.data.data32[4] = uint32_t(client->height);
    xcb_send_event(rig.connection(), 0, rig.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&late));
    xcb_flush(rig.connection());
    ASSERT_TRUE(rig.waitForKestroLog("was moved away after a drag; written again"));
    EXPECT_TRUE(frameBecomes(window, expected));
    EXPECT_TRUE(staysTrue([&] { return rig.visibleFrame(window) == expected; }, 2s));
}

// Work area: 1440 x 900 less a 25-pixel dock at the top and a 70-pixel one at the bottom.
INSTANTIATE_TEST_SUITE_P(
    Desktops, DragSnapTest,
    ::testing::Combine(::testing::Values(WindowManagerKind::openbox, WindowManagerKind::xfwm4,
                                         WindowManagerKind::fluxbox, WindowManagerKind::icewm),
                       ::testing::Values(DragCase{"topLeftCorner", 10, 10, "topLeft"},
                                         DragCase{"topEdgeMaximizes", 720, 2, "maximize"},
                                         DragCase{"middleChangesNothing", 720, 450, std::nullopt},
                                         DragCase{"leftHandedRightEdge", 1437, 450, "rightHalf",
                                                  true})),
    [](const ::testing::TestParamInfo<std::tuple<WindowManagerKind, DragCase>>& p) {
        return std::string(name(std::get<0>(p.param))) + "_" + std::get<1>(p.param).name;
    });

}  // namespace
}  // namespace kestro::x11test
