#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <string>

#include "UiApp.h"
#include "platform/SymbolImages.h"
#include "platform/qt/QtImageIconEngine.h"
#include "platform/qt/QtKeyEquivalent.h"
#include "platform/qt/QtStatusItem.h"
#include "shell/MenuIcon.h"

namespace kestro {
namespace {

// A rectangle in icon points with y downwards, as the rendered image has it.
struct Box {
    double left, top, right, bottom;
    bool contains(double x0, double y0, double x1, double y1) const {
        return x0 >= left && x1 <= right && y0 >= top && y1 <= bottom;
    }
    bool meets(double x0, double y0, double x1, double y1) const {
        return x0 < right && x1 > left && y0 < bottom && y1 > top;
    }
};

Box flipped(const Rect& r, double height) {
    return {r.minX(), height - r.maxY(), r.maxX(), height - r.minY()};
}

int alpha(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// Every pixel wholly inside a fill (clear of its rounded corners) is opaque, and every pixel
// that touches neither the fill nor the outline's band is clear, at one and two pixels a point.
TEST(MenuIconRenderingTest, FillsAreOpaqueExactlyWhereTheyBelong) {
    uiApp();
    for (const auto& action : WindowAction::all()) {
        const bool display = action.kind() == WindowAction::Kind::nextDisplay ||
                             action.kind() == WindowAction::Kind::previousDisplay;
        auto image = display
                         ? MenuIcon::displayIcon(action.kind() == WindowAction::Kind::nextDisplay)
                         : MenuIcon::image(action);
        // Where the fill and the outlines are, read back from the drawing itself.
        std::vector<Box> fills, outlines;
        struct Recorder : Canvas {
            std::vector<Box>* fills;
            std::vector<Box>* outlines;
            void fillRoundedRect(const Rect& r, double, double, const Color&) override {
                fills->push_back(flipped(r, 14));
            }
            void strokeRoundedRect(const Rect& r, double, double, const Color&, double w) override {
                outlines->push_back({r.minX() - w / 2, 14 - r.maxY() - w / 2, r.maxX() + w / 2,
                                     14 - r.minY() + w / 2});
            }
            // Menu icons are made of rectangles only.
            void fillPolygon(const std::vector<Point>&, const Color&) override { ADD_FAILURE(); }
            void strokePolyline(const std::vector<Point>&, const Color&, double) override {
                ADD_FAILURE();
            }
            Color accentColor() const override { return {}; }
        } recorder;
        recorder.fills = &fills;
        recorder.outlines = &outlines;
        image->draw(recorder, Rect(0, 0, 22, 14));
        ASSERT_EQ(fills.size(), 1u) << action.id();

        for (int scale : {1, 2}) {
            const QImage picture =
                QtImageIconEngine::render(*image, QSize(22 * scale, 14 * scale), Qt::black);
            int opaque = 0;
            for (int py = 0; py < picture.height(); ++py) {
                for (int px = 0; px < picture.width(); ++px) {
                    const double x0 = double(px) / scale, y0 = double(py) / scale;
                    const double x1 = x0 + 1.0 / scale, y1 = y0 + 1.0 / scale;
                    const Box& f = fills[0];
                    const double r = 1.4;
                    const bool nearCorner = (x0 < f.left + r || x1 > f.right - r) &&
                                            (y0 < f.top + r || y1 > f.bottom - r);
                    if (f.contains(x0, y0, x1, y1) && !nearCorner) {
                        EXPECT_EQ(alpha(picture, px, py), 255)
                            << action.id() << " at " << scale << "x, pixel " << px << "," << py;
                        ++opaque;
                    }
                    bool touched = f.meets(x0, y0, x1, y1);
                    for (const Box& o : outlines) {
                        // The band of the stroke, and its rounded corners reaching inwards.
                        const Box inside{o.left + 1, o.top + 1, o.right - 1, o.bottom - 1};
                        const double k = 2.5;
                        const bool inCorner = (x0 < o.left + k || x1 > o.right - k) &&
                                              (y0 < o.top + k || y1 > o.bottom - k);
                        touched = touched || (o.meets(x0, y0, x1, y1) &&
                                              (!inside.contains(x0, y0, x1, y1) || inCorner));
                    }
                    if (!touched) {
                        EXPECT_EQ(alpha(picture, px, py), 0)
                            << action.id() << " at " << scale << "x, pixel " << px << "," << py;
                    }
                }
            }
            EXPECT_GT(opaque, 0) << action.id();
        }
    }
}

// The outline is black at 0.38 opacity: on whole pixels at 2x; at 1x the one-point line sits
// between two pixels and shares its opacity out between them.
TEST(MenuIconRenderingTest, OutlineHasItsOpacity) {
    uiApp();
    auto image = MenuIcon::image(WindowAction::layout(LayoutAction::leftHalf));
    const QImage doubled = QtImageIconEngine::render(*image, QSize(44, 28), Qt::black);
    // The right edge of the frame, halfway up: x from 20.5 to 21.5 points.
    EXPECT_NEAR(alpha(doubled, 41, 14) / 255.0, 0.38, 0.01);
    EXPECT_NEAR(alpha(doubled, 42, 14) / 255.0, 0.38, 0.01);
    EXPECT_EQ(alpha(doubled, 43, 14), 0);
    EXPECT_EQ(alpha(doubled, 40, 14), 0);

    const QImage single = QtImageIconEngine::render(*image, QSize(22, 14), Qt::black);
    const double shared = (alpha(single, 20, 7) + alpha(single, 21, 7)) / 255.0;
    EXPECT_NEAR(shared, 0.38, 0.02);
}

// A template takes the colour of the text around it; the menu's palette decides, dark or not,
// and a disabled row shows it greyed.
TEST(MenuIconRenderingTest, MenuIconsTakeTheMenuTextColour) {
    uiApp();
    QtStatusItem item(nullptr);
    auto menu = std::make_shared<Menu>();
    MenuItem on;
    on.title = "Left Half";
    on.image = MenuIcon::image(WindowAction::layout(LayoutAction::leftHalf));
    MenuItem off = on;
    off.enabled = false;
    menu->addItem(on);
    menu->addItem(off);
    item.setMenu(menu);

    QPalette dark = item.qmenu()->palette();
    dark.setColor(QPalette::Active, QPalette::Text, QColor(240, 240, 240));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    item.qmenu()->setPalette(dark);

    const auto actions = item.qmenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    const QImage light = actions[0]->icon().pixmap(QSize(22, 14), 1.0, QIcon::Normal).toImage();
    const QColor inFill = light.pixelColor(5, 7);
    EXPECT_EQ(inFill.alpha(), 255);
    EXPECT_EQ(inFill.red(), 240);
    const QImage grey = actions[1]->icon().pixmap(QSize(22, 14), 1.0, QIcon::Disabled).toImage();
    EXPECT_EQ(grey.pixelColor(5, 7).red(), 120);
    // At twice the pixels, the picture is drawn again at that size, not scaled up.
    const QPixmap sharp = actions[0]->icon().pixmap(QSize(22, 14), 2.0, QIcon::Normal);
    EXPECT_EQ(sharp.size(), QSize(44, 28));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);

    // Painted by the menu on a scale-2 screen: the icon's box covers 44 x 28 device pixels, and
    // the fill is solid at the device pixel next to its edge.
    QImage screen(QSize(44, 28), QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(2.0);
    screen.fill(Qt::transparent);
    {
        QPainter painter(&screen);
        actions[0]->icon().paint(&painter, QRect(0, 0, 22, 14), Qt::AlignCenter, QIcon::Normal);
    }
    EXPECT_EQ(screen.pixelColor(10, 14).alpha(), 255);
    EXPECT_EQ(screen.pixelColor(10, 14).red(), 240);
}

// The tray symbols land on whole pixels at every usual panel size: apart from the rounded
// corners, each pixel is either clear or solid.
TEST(MenuIconRenderingTest, TraySymbolsAreSharpAtPanelSizes) {
    uiApp();
    for (const char* name : {"rectangle.split.2x1", "rectangle.grid.2x2"}) {
        auto image = SymbolImages::named(name, "Kestro");
        ASSERT_TRUE(image);
        for (int side : {16, 22, 24, 32, 44, 48, 64}) {
            const QImage picture = QtImageIconEngine::render(*image, QSize(side, side), Qt::black);
            // The margin, the corner radius and the line: what antialiasing may soften.
            const double line = std::max(1.0, std::round(side / 16.0));
            const int corner = static_cast<int>(std::ceil(line + side * 2.5 / 16 + line));
            int solid = 0, blurred = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const bool nearCornerX = x < corner + 1 || x >= side - corner - 1;
                    const int a = alpha(picture, x, y);
                    if (a == 255) ++solid;
                    if (a != 0 && a != 255 && !nearCornerX) ++blurred;
                }
            }
            EXPECT_EQ(blurred, 0) << name << " at " << side;
            EXPECT_GT(solid, side) << name << " at " << side;
        }
    }
}

// The keys a user presses while a settings row records, as Kestro's key model reads them: by
// Qt's key for letters and digits whatever Shift does, Super from the Meta modifier.
TEST(MenuIconRenderingTest, RecordedKeyPressesReadAsKestrosKeys) {
    // A key event takes the primary keyboard, which only the application gives back.
    uiApp();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* read;  // empty: not a combination
    };
    const Case cases[] = {
        {Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, "", "Ctrl+Alt+Left"},
        {Qt::Key_U, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "U",
         "Ctrl+Alt+Shift+U"},
        {Qt::Key_Right, Qt::MetaModifier | Qt::AltModifier, "", "Alt+Super+Right"},
        {Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier, "", "Ctrl+Alt+BackSpace"},
        {Qt::Key_F5, Qt::MetaModifier, "", "Super+F5"},
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "!", ""},
        {Qt::Key_Control, Qt::ControlModifier, "", ""},
    };
    for (const auto& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        const auto keys = QtKeyEquivalent::fromKeyEvent(event);
        EXPECT_EQ(keys ? keys->text() : std::string(), c.read) << c.read;
    }
}

}  // namespace
}  // namespace kestro
