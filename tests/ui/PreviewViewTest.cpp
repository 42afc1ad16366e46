#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "UiApp.h"
#include "input/PreviewView.h"
#include "platform/qt/QtCanvas.h"

namespace kestro {
namespace {

QImage render(int size, const std::function<void(Canvas&)>& draw) {
    uiApp();
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QtCanvas canvas(painter, size);
    draw(canvas);
    painter.end();
    return image;
}

double alphaAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).alphaF();
}

// The colour of a pixel, un-premultiplied, compared with the accent ignoring alpha.
void expectAccent(const QImage& image, int x, int y) {
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    const QColor c = image.pixelColor(x, y);
    EXPECT_NEAR(c.red(), accent.red(), 6) << x << "," << y;
    EXPECT_NEAR(c.green(), accent.green(), 6) << x << "," << y;
    EXPECT_NEAR(c.blue(), accent.blue(), 6) << x << "," << y;
}

TEST(PreviewViewTest, DrawsTheInsetRoundedRectangleOfA100PointRegion) {
    const QImage image =
        render(100, [](Canvas& canvas) { PreviewView().draw(canvas, Rect(0, 0, 100, 100)); });

    // Stroke on the inset edge (x or y = 5 and 95), on all four sides.
    for (auto [x, y] : {std::pair{5, 50}, {94, 50}, {50, 5}, {50, 94}}) {
        EXPECT_GT(alphaAt(image, x, y), 0.85) << x << "," << y;
        expectAccent(image, x, y);
    }
    // Fill inside at 0.2.
    for (auto [x, y] : {std::pair{50, 50}, {20, 20}, {80, 30}}) {
        EXPECT_NEAR(alphaAt(image, x, y), 0.2, 0.02) << x << "," << y;
        expectAccent(image, x, y);
    }
    // Nothing outside the 90 x 90 rectangle and its half stroke.
    for (auto [x, y] : {std::pair{2, 50}, {97, 50}, {50, 2}, {50, 97}, {0, 0}, {99, 99}}) {
        EXPECT_EQ(alphaAt(image, x, y), 0) << x << "," << y;
    }
    // The corners are rounded with radius 12: the square corner stays empty, the arc is stroked.
    for (auto [x, y] : {std::pair{6, 6}, {93, 6}, {6, 93}, {93, 93}}) {
        EXPECT_EQ(alphaAt(image, x, y), 0) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{8, 8}, {91, 8}, {8, 91}, {91, 91}}) {
        EXPECT_GT(alphaAt(image, x, y), 0.5) << x << "," << y;
    }
}

TEST(PreviewViewTest, CanvasOriginIsBottomLeft) {
    const QImage image = render(100, [](Canvas& canvas) {
        canvas.fillRoundedRect(Rect(0, 0, 20, 10), 0, 0, {1, 0, 0, 1});
    });
    EXPECT_EQ(alphaAt(image, 5, 95), 1);
    EXPECT_EQ(alphaAt(image, 5, 5), 0);
    EXPECT_EQ(alphaAt(image, 25, 95), 0);
    EXPECT_EQ(alphaAt(image, 5, 85), 0);
}

}  // namespace
}  // namespace kestro
