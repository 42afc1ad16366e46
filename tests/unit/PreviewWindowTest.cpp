/*
 * Checks the window that previews where a dragged window will land. All calls go through one
 * shared object with a single panel, and the simulated panel counts redraws and raises. Showing
 * the same rectangle again must cost nothing while the panel is visible, yet must work again once
 * it has been hidden.
 */
#include "input/PreviewWindow.h"

#include <gtest/gtest.h>

#include "input/PreviewView.h"
#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

class PreviewWindowTest : public ::testing::Test {
protected:
    // shared() is called for its effect: it creates the panel, and without it there would be no
    // last panel to refer to.
    SimOverlayPanel& panel() {
        PreviewWindow::shared();
        return *sim.lastOverlayPanel();
    }

    SimPlatform sim;
};

TEST_F(PreviewWindowTest, StartsHiddenWithOnePanel) {
    SimOverlayPanel& p = panel();
    EXPECT_EQ(sim.overlayPanelsCreated(), 1);
    EXPECT_FALSE(p.visible);
    EXPECT_EQ(p.alpha, 0);
    // Hiding what is already hidden must not create another panel.
    PreviewWindow::shared().hide();
    EXPECT_EQ(sim.overlayPanelsCreated(), 1);
}

TEST_F(PreviewWindowTest, ShowPlacesRedrawsAndRaisesAtFullOpacity) {
    SimOverlayPanel& p = panel();
    const Rect r(0, 472, 720, 403);
    PreviewWindow::shared().show(r);
    EXPECT_EQ(p.frame, r);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.alpha, 1);
    EXPECT_EQ(p.displayCount, 1);
    EXPECT_EQ(p.orderFrontCount, 1);
}

TEST_F(PreviewWindowTest, SameRectTwiceIsOneUpdateAndANewRectIsAnother) {
    SimOverlayPanel& p = panel();
    PreviewWindow::shared().show(Rect(0, 70, 720, 805));
    PreviewWindow::shared().show(Rect(0, 70, 720, 805));
    // The second call leaves both counts at one, so repeated calls with an unchanged rectangle
    // cause no redraw.
    EXPECT_EQ(p.displayCount, 1);
    EXPECT_EQ(p.orderFrontCount, 1);

    PreviewWindow::shared().show(Rect(720, 70, 720, 805));
    EXPECT_EQ(p.displayCount, 2);
    EXPECT_EQ(p.frame, Rect(720, 70, 720, 805));
}

TEST_F(PreviewWindowTest, HideThenShowSameRectRedraws) {
    SimOverlayPanel& p = panel();
    const Rect r(0, 70, 1440, 805);
    PreviewWindow::shared().show(r);
    PreviewWindow::shared().hide();
    EXPECT_FALSE(p.visible);
    EXPECT_EQ(p.alpha, 0);

    PreviewWindow::shared().show(r);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.alpha, 1);
    // Hiding must end the shortcut for equal rectangles, or the second show would leave the panel
    // invisible.
    EXPECT_EQ(p.displayCount, 2);
    EXPECT_EQ(p.orderFrontCount, 2);
}

// The panel taken off screen by someone else is shown again even for the same rectangle.
TEST_F(PreviewWindowTest, SameRectIsShownAgainWhenThePanelIsNotVisible) {
    SimOverlayPanel& p = panel();
    const Rect r(0, 70, 720, 805);
    PreviewWindow::shared().show(r);
    // Goes past PreviewWindow, which therefore has to look at the panel's own visibility and not
    // only at the last rectangle it was given.
    p.orderOut();
    PreviewWindow::shared().show(r);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.displayCount, 2);
}

TEST_F(PreviewWindowTest, ViewDrawsA90PointRoundedRectInsideA100PointRegion) {
    SimOverlayPanel& p = panel();
    PreviewWindow::shared().show(Rect(300, 400, 100, 100));
    SimCanvas canvas;
    // Three different components, so a swapped channel or a built-in colour would show in the
    // comparison.
    canvas.accent = {0.2, 0.4, 0.6, 1};
    p.render(canvas);

    ASSERT_EQ(canvas.ops.size(), 2u);
    const auto& fill = canvas.ops[0];
    const auto& stroke = canvas.ops[1];
    EXPECT_EQ(fill.kind, SimCanvas::Op::Kind::fill);
    // Drawn in the panel's own coordinates, so the position (300, 400) plays no part. An inset of
    // 5 on each side leaves 100 - 10 = 90.
    EXPECT_EQ(fill.rect, Rect(5, 5, 90, 90));
    EXPECT_EQ(fill.radiusX, 12);
    EXPECT_EQ(fill.radiusY, 12);
    // The accent colour keeps its components, but its opacity of 1 is replaced: 0.2 for the fill
    // and 0.9 for the border.
    EXPECT_EQ(fill.color, (Color{0.2, 0.4, 0.6, 0.2}));
    EXPECT_EQ(stroke.kind, SimCanvas::Op::Kind::stroke);
    EXPECT_EQ(stroke.rect, Rect(5, 5, 90, 90));
    EXPECT_EQ(stroke.radiusX, 12);
    EXPECT_EQ(stroke.radiusY, 12);
    EXPECT_EQ(stroke.color, (Color{0.2, 0.4, 0.6, 0.9}));
    EXPECT_EQ(stroke.lineWidth, 2.5);
}

}  // namespace
}  // namespace kestro
