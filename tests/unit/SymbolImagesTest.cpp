/*
 * Draws symbol images onto a SimCanvas, which records the drawing as a list of ops, and checks the
 * colours, order and geometry of those ops. Badges are requested with a fill and a mark colour,
 * the slider symbol without colours. Both are drawn at several sizes, and expectInside then checks
 * that nothing leaves the square.
 */
#include "platform/SymbolImages.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/SimCanvas.h"

namespace kestro {
namespace {

// Points on the edge count as inside, so a shape may touch its bounds.
bool inside(const Point& p, const Rect& r) {
    return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

// Every shape stays inside the square it is drawn in, at any size.
void expectInside(const SimCanvas& canvas, const Rect& bounds, const std::string& what) {
    for (const auto& op : canvas.ops) {
        const double half = op.lineWidth / 2;
        const Rect allowed(bounds.minX() - half, bounds.minY() - half, bounds.width() + 2 * half,
                           bounds.height() + 2 * half);
        // An op without points is judged by its rect; two opposite corners are enough because the
        // allowed area is a rectangle.
        if (op.points.empty()) {
            EXPECT_TRUE(inside(op.rect.origin, allowed) &&
                        inside({op.rect.maxX(), op.rect.maxY()}, allowed))
                << what;
        }
        for (const Point& p : op.points) EXPECT_TRUE(inside(p, allowed)) << what;
    }
}

TEST(SymbolImagesTest, BadgesPaintTheirShapeInTheFillAndTheirMarkOnTop) {
    const Color green{0, 0.7, 0.3, 1};
    const Color white{1, 1, 1, 1};
    for (const char* name : {"checkmark.circle.fill", "exclamationmark.triangle.fill"}) {
        for (double side : {16.0, 22.0, 44.0}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(side));
            auto image = SymbolImages::badge(name, green, white);
            ASSERT_TRUE(image);
            EXPECT_FALSE(image->isTemplate);  // it keeps its own colours
            SimCanvas canvas;
            const Rect bounds(0, 0, side, side);
            ASSERT_TRUE(image->draw(canvas, bounds));
            ASSERT_GE(canvas.ops.size(), 2u);
            // The shape first, then only the mark.
            EXPECT_EQ(canvas.ops.front().color, green);
            EXPECT_EQ(canvas.ops.back().color, white);
            // Turns true at the first white op and stays so. A green op after that fails, while
            // the number of ops in each part is left open.
            bool markStarted = false;
            for (const auto& op : canvas.ops) {
                if (op.color == white) markStarted = true;
                if (markStarted) {
                    EXPECT_EQ(op.color, white);
                }
            }
            expectInside(canvas, bounds, name);
        }
    }
    // A name that has no badge gives an empty result.
    EXPECT_FALSE(SymbolImages::badge("rectangle.split.2x1", green, white));
}

TEST(SymbolImagesTest, SlidersAreThreeTracksEachWithAKnob) {
    auto image = SymbolImages::named("slider.horizontal.3", "Settings");
    ASSERT_TRUE(image);
    for (double side : {14.0, 16.0, 32.0}) {
        SimCanvas canvas;
        const Rect bounds(0, 0, side, side);
        image->draw(canvas, bounds);
        ASSERT_EQ(canvas.ops.size(), 6u);
        // Starts below zero so that a first track at y = 0 would pass.
        double lastTrack = -1;
        // Ops come in pairs, track then knob: 0 and 1, 2 and 3, 4 and 5.
        for (std::size_t i = 0; i < 6; i += 2) {
            const auto& track = canvas.ops[i];
            const auto& knob = canvas.ops[i + 1];
            EXPECT_GT(track.rect.width(), side / 2);
            EXPECT_GT(track.rect.minY(), lastTrack);
            lastTrack = track.rect.minY();
            EXPECT_EQ(knob.rect.width(), knob.rect.height());
            // Together this check and the next demand that knob and track overlap vertically;
            // merely touching edges would fail.
            EXPECT_GT(knob.rect.maxY(), track.rect.minY());
            EXPECT_LT(knob.rect.minY(), track.rect.maxY());
        }
        expectInside(canvas, bounds, "slider.horizontal.3");
    }
}

}  // namespace
}  // namespace kestro
