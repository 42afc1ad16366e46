/*
 * Checks the menu icons by what they draw. An icon is drawn on a canvas that records its
 * operations, and the test compares their order, rectangles, corner radii and colours with
 * worked-out values. The y axis points up, so a region at the top has the larger y.
 */
#include "shell/MenuIcon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/sim/SimCanvas.h"

namespace kestro {
namespace {

using L = LayoutAction;

void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    // Thirds have no exact decimal form: 20 / 3 - 0.8 is 5.86666..., which differs from the 5.8667
    // in the table by about 0.00003.
    const double tolerance = 0.00005;  // the expectations are given to four decimals
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance) << what;
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance) << what;
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << what;
}

// Draws at the image's own size, so the recorded coordinates can be compared with the icon's
// without scaling.
SimCanvas draw(const Image& image) {
    SimCanvas canvas;
    EXPECT_TRUE(image.draw(canvas, Rect(0, 0, image.size.width, image.size.height)));
    return canvas;
}

struct FillCase {
    WindowAction action;
    // Empty for the commands that move a window to another display, whose icon here is the outline
    // alone.
    std::optional<Rect> fill;  // after the inset, in a 22 x 14 icon
};

// Every command's screen icon: the outline of the inner frame, then the filled region inset by
// 0.4, covering the outline where they meet.
TEST(MenuIconTest, ScreenIconsOutlineTheFrameThenFillTheRegion) {
    // The frame is 20 x 12 at (1, 1). Its left half is 10 x 12, and taking 0.4 off each side gives
    // 9.2 x 11.2 at (1.4, 1.4). The centre layout is 13.2 x 9.36 before the inset, so it starts at
    // 1 + (20 - 13.2) / 2 + 0.4 = 4.8. The top half begins at y = 7, which the inset makes 7.4.
    const FillCase cases[] = {
        {WindowAction::layout(L::leftHalf), Rect(1.4, 1.4, 9.2, 11.2)},
        {WindowAction::layout(L::rightHalf), Rect(11.4, 1.4, 9.2, 11.2)},
        {WindowAction::layout(L::topHalf), Rect(1.4, 7.4, 19.2, 5.2)},
        {WindowAction::layout(L::bottomHalf), Rect(1.4, 1.4, 19.2, 5.2)},
        {WindowAction::layout(L::topLeft), Rect(1.4, 7.4, 9.2, 5.2)},
        {WindowAction::layout(L::topRight), Rect(11.4, 7.4, 9.2, 5.2)},
        {WindowAction::layout(L::bottomLeft), Rect(1.4, 1.4, 9.2, 5.2)},
        {WindowAction::layout(L::bottomRight), Rect(11.4, 1.4, 9.2, 5.2)},
        {WindowAction::layout(L::maximize), Rect(1.4, 1.4, 19.2, 11.2)},
        {WindowAction::layout(L::center), Rect(4.8, 2.72, 12.4, 8.56)},
        {WindowAction::layout(L::leftThird), Rect(1.4, 1.4, 5.8667, 11.2)},
        {WindowAction::layout(L::centerThird), Rect(8.0667, 1.4, 5.8667, 11.2)},
        {WindowAction::layout(L::rightThird), Rect(14.7333, 1.4, 5.8667, 11.2)},
        {WindowAction::layout(L::leftTwoThirds), Rect(1.4, 1.4, 12.5333, 11.2)},
        {WindowAction::layout(L::rightTwoThirds), Rect(8.0667, 1.4, 12.5333, 11.2)},
        {WindowAction::restore(), Rect(5.0, 3.56, 12.0, 6.88)},
        {WindowAction::nextDisplay(), std::nullopt},
        {WindowAction::previousDisplay(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string what = c.action.id();
        auto image = MenuIcon::image(c.action);
        ASSERT_TRUE(image) << what;
        EXPECT_TRUE(image->isTemplate) << what;
        EXPECT_EQ(image->size, (Size{22, 14})) << what;
        SimCanvas canvas = draw(*image);
        // Has to stop the test on a mismatch, because the operations are then read by index.
        ASSERT_EQ(canvas.ops.size(), c.fill ? 2u : 1u) << what;

        const auto& outline = canvas.ops[0];
        EXPECT_EQ(outline.kind, SimCanvas::Op::Kind::stroke) << what;
        expectRect(outline.rect, Rect(1, 1, 20, 12), what);
        EXPECT_EQ(outline.radiusX, 2) << what;
        EXPECT_EQ(outline.radiusY, 2) << what;
        // Outline and fill are both black and differ only in opacity, 0.38 against 1.
        EXPECT_EQ(outline.color, (Color{0, 0, 0, 0.38})) << what;
        EXPECT_EQ(outline.lineWidth, 1) << what;
        if (!c.fill) continue;

        const auto& fill = canvas.ops[1];
        EXPECT_EQ(fill.kind, SimCanvas::Op::Kind::fill) << what;
        expectRect(fill.rect, *c.fill, what);
        EXPECT_EQ(fill.radiusX, 1.4) << what;
        EXPECT_EQ(fill.radiusY, 1.4) << what;
        EXPECT_EQ(fill.color, (Color{0, 0, 0, 1})) << what;
    }
}

// Both panels are always outlined; only the filled one changes with the direction.
TEST(MenuIconTest, DisplayIconsOutlineBothPanelsAndFillTheDestination) {
    for (bool forward : {true, false}) {
        auto image = MenuIcon::displayIcon(forward);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->isTemplate);
        SimCanvas canvas = draw(*image);
        ASSERT_EQ(canvas.ops.size(), 3u);
        // Two panels of 9.25 with a gap of 1.5 add up to 20, so together they span the same width
        // as the frame of the other icons.
        const Rect panels[] = {Rect(1, 1, 9.25, 12), Rect(11.75, 1, 9.25, 12)};
        for (int i = 0; i < 2; ++i) {
            const auto& op = canvas.ops[i];
            EXPECT_EQ(op.kind, SimCanvas::Op::Kind::stroke);
            expectRect(op.rect, panels[i], "panel outline");
            EXPECT_EQ(op.radiusX, 1.6);
            EXPECT_EQ(op.color, (Color{0, 0, 0, 0.38}));
            EXPECT_EQ(op.lineWidth, 1);
        }
        // The fill comes after both outlines, so it covers the edge of its panel whichever side it
        // is on.
        const auto& fill = canvas.ops[2];
        EXPECT_EQ(fill.kind, SimCanvas::Op::Kind::fill);
        // Forward fills the right panel, inset by 0.4 like the other icons: 11.75 + 0.4 = 12.15,
        // and 9.25 - 0.8 = 8.45 wide.
        expectRect(fill.rect, forward ? Rect(12.15, 1.4, 8.45, 11.2) : Rect(1.4, 1.4, 8.45, 11.2),
                   forward ? "forward" : "backward");
        EXPECT_EQ(fill.radiusX, 1.2);
        EXPECT_EQ(fill.color, (Color{0, 0, 0, 1}));
    }
}

}  // namespace
}  // namespace kestro
