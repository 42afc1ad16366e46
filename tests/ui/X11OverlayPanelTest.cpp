/*
 * Runs the overlay panel as a real Qt widget over a simulated platform. The fixture hands the
 * panel a callback that draws the preview, so a grabbed image shows the window's opacity and the
 * drawing together. The tests set a frame in bottom-left coordinates, show the panel, read pixels
 * and geometry, and hide it again. The screens come from the simulation, which the panel reaches
 * without being handed it.
 */
#include "platform/x11/X11OverlayPanel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "UiApp.h"
#include "input/PreviewView.h"
#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

class QtOverlayPanelTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the application object exists
    // before the panel and outlives it, as Qt requires of widgets.
    QApplication& app = uiApp();  // before any widget
    SimPlatform sim;              // one 1440 x 900 primary screen
    X11OverlayPanel panel{
        [](Canvas& canvas, const Rect& bounds) { PreviewView().draw(canvas, bounds); }};
};

TEST_F(QtOverlayPanelTest, IsAClickThroughUnmanagedWindow) {
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
}

// Frames come bottom-left-origin; X places windows from the top-left of the primary monitor.
TEST_F(QtOverlayPanelTest, FrameIsFlippedAgainstThePrimaryHeight) {
    struct Case {
        Rect frame;
        QRect geometry;
    };
    sim.screens().setScreens({{"primary", Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805)},
                              {"left", Rect(-1920, 0, 1920, 1080), Rect(-1920, 0, 1920, 1055)}});
    // The top edge is 900 - (y + height): 900 - (472 + 403) = 25. The last case lies on the
    // 1080-high left screen but still uses the primary's 900, giving 900 - 1055 = -155.
    for (const Case& c : {Case{Rect(0, 472, 720, 403), QRect(0, 25, 720, 403)},
                          Case{Rect(720, 70, 720, 805), QRect(720, 25, 720, 805)},
                          Case{Rect(-1920, 0, 960, 1055), QRect(-1920, -155, 960, 1055)}}) {
        panel.setFrame(c.frame);
        EXPECT_EQ(panel.geometry(), c.geometry);
    }
}

TEST_F(QtOverlayPanelTest, OrderFrontShowsOrderOutHidesAndAlphaZeroPaintsNothing) {
    panel.setFrame(Rect(0, 0, 100, 100));
    panel.orderFrontRegardless();
    EXPECT_TRUE(panel.isVisible());

    // The preview is nearly opaque at its edge (x = 5) and about 20% opaque in the middle, so the
    // two samples tell border from fill.
    const QImage shown = panel.grab().toImage();
    EXPECT_GT(shown.pixelColor(5, 50).alphaF(), 0.85);
    EXPECT_NEAR(shown.pixelColor(50, 50).alphaF(), 0.2, 0.02);

    // The panel stays shown here; alpha zero has to blank the drawing itself, since grab() renders
    // the widget whatever the screen shows.
    panel.setAlphaValue(0);
    const QImage transparent = panel.grab().toImage();
    EXPECT_EQ(transparent.pixelColor(5, 50).alphaF(), 0);
    EXPECT_EQ(transparent.pixelColor(50, 50).alphaF(), 0);

    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
}

// Hidden, the panel holds no native window and no buffers; the next preview makes them anew and
// paints as the first did, at its own size.
TEST_F(QtOverlayPanelTest, OrderOutLetsGoOfTheNativeWindowAndTheNextShowMakesItAgain) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The sides are 100 and then 150, so a buffer kept from the first round would show up as a
        // wrong image size.
        const int side = 100 + 50 * round;
        panel.setFrame(Rect(0, 0, side, side));
        panel.orderFrontRegardless();
        EXPECT_TRUE(panel.isVisible());
        EXPECT_TRUE(panel.testAttribute(Qt::WA_WState_Created));
        const QImage shown = panel.grab().toImage();
        EXPECT_EQ(shown.size(), QSize(side, side));
        EXPECT_GT(shown.pixelColor(5, side / 2).alphaF(), 0.85);

        panel.orderOut();
        EXPECT_FALSE(panel.isVisible());
        EXPECT_FALSE(panel.testAttribute(Qt::WA_WState_Created));
        EXPECT_EQ(panel.windowHandle(), nullptr);
    }
}

}  // namespace
}  // namespace kestro
