/*
 * Pins the arithmetic that turns a layout action and a screen into a window rectangle, and the
 * lookup of the screen under a point. Rectangles are computed from the visible frame with a
 * bottom-left origin, then flipped against the primary screen's height and rounded to give the
 * top-left accessibility frame. The primary is the first screen in the simulated list, so each
 * test sets that list before converting. The region cases are a table run by one parameterised
 * test; the remaining tests cover rounding, flipping and screen lookup directly.
 */
#include "layout/Geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

using L = LayoutAction;

Screen screenWith(std::string id, Rect frame, Rect visible) {
    return Screen{std::move(id), frame, visible};
}

// The primary display of the examples: 900 high, 25-point top strip, 70-point dock.
const Screen kLaptop = screenWith("laptop", {0, 0, 1440, 900}, {0, 70, 1440, 805});

// Negative halves matter for screens left of the primary. Adding 0.5 and taking the floor would
// turn -1593.5 into -1593, while the leftTallCenter case below needs -1594.
TEST(GeometryTest, RoundsHalvesAwayFromZero) {
    const std::vector<std::pair<double, double>> cases = {
        {0.5, 1}, {682.5, 683}, {-0.5, -1}, {-1593.5, -1594}, {2.4999, 2}, {-2.5001, -3}};
    for (auto [in, out] : cases) EXPECT_EQ(Geometry::rounded(in), out) << in;
}

// One expected result in both coordinate systems. The two are linked by ax y = primary height -
// rect y - rect height, so leftHalf on the laptop gives 900 - 70 - 805 = 25.
struct RegionCase {
    // Also becomes the generated test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::vector<Screen> screens;  // the first is the primary
    // Need not be in the list above: the noScreens case passes a screen while the list is empty.
    Screen target;
    LayoutAction action;
    Rect rect;
    AXFrame ax;
};

class RegionTest : public ::testing::TestWithParam<RegionCase> {};

// The screen list affects only the accessibility frame, through the primary's height. The leftHalf
// and noScreens cases share the same rect and differ in ax alone.
TEST_P(RegionTest, RectAndAccessibilityFrame) {
    SimPlatform sim;
    const auto& c = GetParam();
    sim.screens().setScreens(c.screens);
    EXPECT_EQ(Geometry::rect(c.action, c.target), c.rect);
    EXPECT_EQ(Geometry::axFrame(c.action, c.target), c.ax);
}

// Both sides are odd so that halves need rounding: 719.5 becomes 720 and 437.5 becomes 438. The
// outer thirds round to 480 each, leaving 1439 - 960 = 479 for the middle.
const Screen kOdd = screenWith("odd", {0, 0, 1439, 875}, {0, 0, 1439, 875});
// Here the outer thirds round down to 333, so the middle one is wider at 334 and the right one
// starts at 667.
const Screen kThousand = screenWith("k", {0, 0, 1000, 900}, {0, 0, 1000, 900});
const Screen kLeftTall = screenWith("left", {-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1055});

// Sizes are rounded first and the far side is then measured back from the edge. On the laptop half
// of 805 is 402.5, rounded to 403, so the top half starts at 875 - 403 = 472 while the bottom half
// ends at 473. For center, 70 + (805 - 628) / 2 = 158.5 stays as it is in the rect, and the flip
// gives 900 - 158.5 - 628 = 113.5, rounded to 114. On the tall left display the flip gives 900 -
// 1055 = -155, above the primary's top.
INSTANTIATE_TEST_SUITE_P(
    Regions, RegionTest,
    ::testing::Values(
        RegionCase{
            "leftHalf", {kLaptop}, kLaptop, L::leftHalf, {0, 70, 720, 805}, {{0, 25}, {720, 805}}},
        RegionCase{"rightHalf",
                   {kLaptop},
                   kLaptop,
                   L::rightHalf,
                   {720, 70, 720, 805},
                   {{720, 25}, {720, 805}}},
        RegionCase{
            "topHalf", {kLaptop}, kLaptop, L::topHalf, {0, 472, 1440, 403}, {{0, 25}, {1440, 403}}},
        RegionCase{"bottomHalf",
                   {kLaptop},
                   kLaptop,
                   L::bottomHalf,
                   {0, 70, 1440, 403},
                   {{0, 427}, {1440, 403}}},
        RegionCase{
            "topLeft", {kLaptop}, kLaptop, L::topLeft, {0, 472, 720, 403}, {{0, 25}, {720, 403}}},
        RegionCase{"topRight",
                   {kLaptop},
                   kLaptop,
                   L::topRight,
                   {720, 472, 720, 403},
                   {{720, 25}, {720, 403}}},
        RegionCase{"bottomLeft",
                   {kLaptop},
                   kLaptop,
                   L::bottomLeft,
                   {0, 70, 720, 403},
                   {{0, 427}, {720, 403}}},
        RegionCase{"bottomRight",
                   {kLaptop},
                   kLaptop,
                   L::bottomRight,
                   {720, 70, 720, 403},
                   {{720, 427}, {720, 403}}},
        RegionCase{"maximize",
                   {kLaptop},
                   kLaptop,
                   L::maximize,
                   {0, 70, 1440, 805},
                   {{0, 25}, {1440, 805}}},
        // The origin of `center` stays fractional until the accessibility frame rounds it.
        RegionCase{"center",
                   {kLaptop},
                   kLaptop,
                   L::center,
                   {245, 158.5, 950, 628},
                   {{245, 114}, {950, 628}}},
        RegionCase{"leftTwoThirds",
                   {kLaptop},
                   kLaptop,
                   L::leftTwoThirds,
                   {0, 70, 960, 805},
                   {{0, 25}, {960, 805}}},
        // Odd width: the halves overlap by one point and the middle third takes the remainder.
        RegionCase{
            "oddLeftHalf", {kOdd}, kOdd, L::leftHalf, {0, 0, 720, 875}, {{0, 0}, {720, 875}}},
        RegionCase{
            "oddRightHalf", {kOdd}, kOdd, L::rightHalf, {719, 0, 720, 875}, {{719, 0}, {720, 875}}},
        RegionCase{
            "oddLeftThird", {kOdd}, kOdd, L::leftThird, {0, 0, 480, 875}, {{0, 0}, {480, 875}}},
        RegionCase{"oddCenterThird",
                   {kOdd},
                   kOdd,
                   L::centerThird,
                   {480, 0, 479, 875},
                   {{480, 0}, {479, 875}}},
        RegionCase{"oddRightThird",
                   {kOdd},
                   kOdd,
                   L::rightThird,
                   {959, 0, 480, 875},
                   {{959, 0}, {480, 875}}},
        RegionCase{
            "oddCenter", {kOdd}, kOdd, L::center, {244.5, 96, 950, 683}, {{245, 96}, {950, 683}}},
        // Odd height: 437.5 rounds up, so the top half starts at 437 and overlaps the bottom.
        RegionCase{
            "oddTopHalf", {kOdd}, kOdd, L::topHalf, {0, 437, 1439, 438}, {{0, 0}, {1439, 438}}},
        RegionCase{"oddBottomHalf",
                   {kOdd},
                   kOdd,
                   L::bottomHalf,
                   {0, 0, 1439, 438},
                   {{0, 437}, {1439, 438}}},
        RegionCase{"thousandCenterThird",
                   {kThousand},
                   kThousand,
                   L::centerThird,
                   {333, 0, 334, 900},
                   {{333, 0}, {334, 900}}},
        RegionCase{"thousandRightThird",
                   {kThousand},
                   kThousand,
                   L::rightThird,
                   {667, 0, 333, 900},
                   {{667, 0}, {333, 900}}},
        RegionCase{"thousandRightTwoThirds",
                   {kThousand},
                   kThousand,
                   L::rightTwoThirds,
                   {333, 0, 667, 900},
                   {{333, 0}, {667, 900}}},
        // A taller display left of the primary: negative origins, rounding away from zero.
        RegionCase{"leftTallLeftHalf",
                   {kLaptop, kLeftTall},
                   kLeftTall,
                   L::leftHalf,
                   {-1920, 0, 960, 1055},
                   {{-1920, -155}, {960, 1055}}},
        RegionCase{"leftTallCenter",
                   {kLaptop, kLeftTall},
                   kLeftTall,
                   L::center,
                   {-1593.5, 116, 1267, 823},
                   {{-1594, -39}, {1267, 823}}},
        // No screens at all: the primary height is 0.
        RegionCase{
            "noScreens", {}, kLaptop, L::leftHalf, {0, 70, 720, 805}, {{0, -875}, {720, 805}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(GeometryTest, ConversionsUseTheCurrentPrimaryHeight) {
    SimPlatform sim;
    // The simulated platform starts with a primary 900 high, so y = 100 becomes 800. A rectangle
    // also subtracts its own height, 900 - 25 - 805 = 70, and for that reason flipping twice
    // returns the original.
    EXPECT_EQ(Geometry::toAX({10, 100}), (Point{10, 800}));
    EXPECT_EQ(Geometry::flip({0, 25, 720, 805}), Rect(0, 70, 720, 805));
    EXPECT_EQ(Geometry::flip(Geometry::flip({3, 4, 50, 60})), Rect(3, 4, 50, 60));

    // Replacing the list must show in the very next conversion, so the height may not be cached
    // between calls.
    sim.screens().setScreens({screenWith("tall", {0, 0, 1000, 1200}, {0, 0, 1000, 1200})});
    EXPECT_EQ(Geometry::toAX({10, 100}), (Point{10, 1100}));

    // Without screens the height counts as 0 and points are merely negated, while the lookup
    // returns nothing.
    sim.screens().setScreens({});
    EXPECT_EQ(Geometry::toAX({10, 100}), (Point{10, -100}));
    EXPECT_EQ(Geometry::screen({0, 0}), std::nullopt);
}

TEST(GeometryTest, ScreenContainingUsesGrownFramesAndListOrder) {
    SimPlatform sim;
    const Screen a = screenWith("a", {0, 0, 1440, 900}, {0, 0, 1440, 900});
    const Screen b = screenWith("b", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080});
    struct Case {
        Point p;
        const char* expected;  // nullptr: no screen
    };
    sim.screens().setScreens({a, b});
    // Each frame grows by 2 points on every side, with the low limit included and the high one
    // excluded. Screen a then covers x from -2 up to but not including 1442, and b from 1438 up to
    // 3362. That is why -2 hits and -2.01 misses, and why 1442 already falls to b.
    for (auto [p, expected] : std::vector<Case>{{{-2, 100}, "a"},
                                                {{-2.01, 100}, nullptr},
                                                {{100, -2}, "a"},
                                                {{100, 902}, nullptr},
                                                {{1440, 100}, "a"},  // shared edge: first wins
                                                {{1442, 100}, "b"},
                                                {{3361.9, 1081.9}, "b"},
                                                {{3362, 100}, nullptr}}) {
        auto s = Geometry::screen(p);
        // A missed lookup is compared as "none", so a wrong result is reported without
        // dereferencing an empty optional.
        if (expected)
            EXPECT_EQ(s ? s->id : "none", expected) << p.x << "," << p.y;
        else
            EXPECT_EQ(s, std::nullopt) << p.x << "," << p.y;
    }
    // x = 1440 lies in both grown frames, so reversing the list alone changes the answer.
    sim.screens().setScreens({b, a});
    EXPECT_EQ(Geometry::screen({1440, 100})->id, "b");
}

}  // namespace
}  // namespace kestro
