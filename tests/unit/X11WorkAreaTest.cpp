#include "platform/x11/X11WorkArea.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro {
namespace {

bool same(const XRect& a, const XRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Each monitor's area from the monitors, the struts' areas and the window manager's one work
// area, as the screens service folds them together.
std::vector<XRect> fold(const std::vector<XRect>& monitors, const std::vector<XRect>& visible,
                        const X11WorkArea::Insets& struts, const XRect& workArea, int64_t width,
                        int64_t height) {
    X11WorkArea::Insets reserved{};
    if (auto insets = X11WorkArea::insetsOf(workArea, width, height))
        reserved = X11WorkArea::unexplained(*insets, struts);
    std::vector<XRect> out;
    for (size_t i = 0; i < monitors.size(); ++i)
        out.push_back(X11WorkArea::narrowed(monitors[i], visible[i], reserved, width, height));
    return out;
}

struct Case {
    std::string name;
    std::vector<XRect> monitors, visible;
    X11WorkArea::Insets struts;
    XRect workArea;
    int64_t width, height;
    std::vector<XRect> expected;
};

TEST(X11WorkAreaTest, ReservationsWithoutADockNarrowTheMonitorsTheyFallOn) {
    const XRect single{0, 0, 1440, 900};
    const XRect left{0, 0, 1920, 1080}, right{1920, 0, 1280, 1024};
    const std::vector<Case> cases = {
        // A panel drawn by the window manager itself: only the work area says so.
        {"panel without a dock",
         {single},
         {single},
         {},
         {0, 0, 1440, 860},
         1440,
         900,
         {{0, 0, 1440, 860}}},
        // Docks the manager counted: nothing more to take.
        {"docks explain it",
         {single},
         {{0, 25, 1440, 805}},
         {0, 0, 25, 70},
         {0, 25, 1440, 805},
         1440,
         900,
         {{0, 25, 1440, 805}}},
        // A dock on top and the desktop's own panel at the bottom.
        {"dock and panel",
         {single},
         {{0, 25, 1440, 875}},
         {0, 0, 25, 0},
         {0, 25, 1440, 835},
         1440,
         900,
         {{0, 25, 1440, 835}}},
        // A panel at the bottom of the shorter right monitor makes the one rectangle too short
        // for the left one; its strut explains that, and the left monitor keeps its height.
        {"strut on the shorter monitor",
         {left, right},
         {left, {1920, 0, 1280, 994}},
         {0, 0, 0, 86},
         {0, 0, 3200, 994},
         3200,
         1080,
         {left, {1920, 0, 1280, 994}}},
        // The desktop's own panel at the bottom of the screen: the right monitor does not reach
        // that edge and keeps its area.
        {"panel on the taller monitor",
         {left, right},
         {left, right},
         {},
         {0, 0, 3200, 1040},
         3200,
         1080,
         {{0, 0, 1920, 1040}, right}},
        // A manager that left a strut out of its work area: the strut still holds.
        {"manager ignores a strut",
         {single},
         {{0, 0, 1440, 830}},
         {0, 0, 0, 70},
         {0, 0, 1440, 900},
         1440,
         900,
         {{0, 0, 1440, 830}}},
        // Meaningless values are no reservation.
        {"outside the screen", {single}, {single}, {}, {0, 0, 1600, 900}, 1440, 900, {single}},
        {"empty", {single}, {single}, {}, {0, 0, 0, 0}, 1440, 900, {single}},
        // A reservation past the whole left monitor counts for the right one only.
        {"reaches past a monitor",
         {left, right},
         {left, right},
         {},
         {1950, 0, 1250, 1080},
         3200,
         1080,
         {left, {1950, 0, 1250, 1024}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = fold(c.monitors, c.visible, c.struts, c.workArea, c.width, c.height);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(same(got[i], c.expected[i])) << i << ": " << got[i].x << ',' << got[i].y
                                                     << ' ' << got[i].width << 'x' << got[i].height;
    }
}

TEST(X11WorkAreaTest, TheShownDesktopsAreaIsRead) {
    const std::vector<uint32_t> areas = {0, 0, 1440, 860, 0, 30, 1440, 870};
    auto second = X11WorkArea::currentArea(areas, 1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(same(*second, {0, 30, 1440, 870}));
    // One area for every desktop, as some managers list it.
    auto beyond = X11WorkArea::currentArea({0, 0, 1440, 860}, 3);
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(same(*beyond, {0, 0, 1440, 860}));
    EXPECT_FALSE(X11WorkArea::currentArea({0, 0, 1440}, 0));
}

}  // namespace
}  // namespace kestro
