#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "UiApp.h"
#include "layout/WindowAction.h"
#include "platform/Menu.h"
#include "platform/SymbolImages.h"
#include "platform/qt/QtColorScheme.h"
#include "platform/qt/QtStatusItem.h"
#include "shell/MenuIcon.h"

namespace kestro {
namespace {

double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of two colours as readability guidelines measure it: 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The menu of the tray item with a few command rows, as the app builds it.
struct TrayMenu {
    TrayMenu() {
        auto model = std::make_shared<Menu>();
        for (auto layout :
             {LayoutAction::leftHalf, LayoutAction::topRight, LayoutAction::maximize}) {
            MenuItem row;
            const auto action = WindowAction::layout(layout);
            row.title = action.id();
            row.image = MenuIcon::image(action);
            model->addItem(row);
        }
        MenuItem display;
        display.title = "nextDisplay";
        display.image = MenuIcon::displayIcon(true);
        model->addItem(display);
        item.setMenu(model);
        // A template, as the app marks it.
        auto symbol = SymbolImages::named("rectangle.split.2x1", "Kestro");
        symbol->isTemplate = true;
        item.setImage(symbol);
    }
    // The menu as it shows on screen.
    QImage picture() {
        QMenu& menu = *item.qmenu();
        menu.ensurePolished();
        menu.adjustSize();
        return menu.grab().toImage();
    }
    QtStatusItem item{nullptr};
};

// The box of the ink at the start of a menu row: the first run of columns, from the left, with
// a pixel that differs from the menu's background; the text comes after a gap.
QRect iconInk(const QImage& shot, const QRect& row, const QColor& background) {
    auto inked = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) >
               12;
    };
    int left = -1, right = -1, top = row.bottom(), bottom = row.top();
    for (int x = row.left(); x <= row.right(); ++x) {
        bool any = false;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            if (!inked(x, y)) continue;
            any = true;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        if (any && left < 0) left = x;
        if (any) right = x;
        if (!any && left >= 0) break;
    }
    if (left < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// What the real menu draws: each command's icon at its own 22 × 14 points, in the menu's text
// colour, light and dark; a style's small icon size would squeeze it to 16 × 10.
TEST(TrayAppearanceTest, TheMenuDrawsItsIconsAtTheirOwnSize) {
    uiApp();
    QDir().mkpath(QStringLiteral(KESTRO_SCREENSHOT_DIR));
    for (bool dark : {false, true}) {
        QtColorScheme::apply(dark);
        TrayMenu tray;
        const QImage shot = tray.picture();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral(KESTRO_SCREENSHOT_DIR) +
                              (dark ? "/tray-menu-dark.png" : "/tray-menu-light.png")));
        EXPECT_EQ(QtColorScheme::isDark(tray.item.qmenu()->palette()), dark);
        const QColor text = tray.item.qmenu()->palette().color(QPalette::Text);
        for (QAction* action : tray.item.qmenu()->actions()) {
            // The row, without the menu's frame.
            const QRect row =
                tray.item.qmenu()->actionGeometry(action) & shot.rect().adjusted(2, 2, -2, -2);
            // The style's own shade of the menu, beside the text.
            const QColor background = shot.pixelColor(row.right() - 2, row.center().y());
            EXPECT_EQ(luminance(background) < 0.2, dark);
            const QRect ink = iconInk(shot, row, background);
            SCOPED_TRACE(action->text().toStdString() + (dark ? " dark" : " light"));
            EXPECT_EQ(ink.size(), QSize(22, 14));
            // The fill, solid in the text's colour.
            int solid = 0;
            for (int y = ink.top(); y <= ink.bottom(); ++y)
                for (int x = ink.left(); x <= ink.right(); ++x)
                    solid += contrast(shot.pixelColor(x, y), text) < 1.1 ? 1 : 0;
            EXPECT_GT(solid, 20);
        }
    }
    QtColorScheme::apply(false);
}

// The tray icon a panel shows where it names no colour of its own (a StatusNotifierItem host,
// always): drawn in the desktop's text colour, so it reads on the panel of a light desktop and
// of a dark one.
TEST(TrayAppearanceTest, TheTrayIconReadsOnTheDesktopsPanelLightOrDark) {
    uiApp();
    for (bool dark : {false, true}) {
        QtColorScheme::apply(dark);
        TrayMenu tray;
        const QColor panel = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf0, 0xf0, 0xf0);
        for (int side : {16, 22, 24}) {
            QImage shown(side, side, QImage::Format_RGB32);
            shown.fill(panel);
            QPainter(&shown).drawPixmap(0, 0, tray.item.tray()->icon().pixmap(QSize(side, side)));
            double best = 1;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    best = std::max(best, contrast(shown.pixelColor(x, y), panel));
            EXPECT_GE(best, 7.0) << (dark ? "dark" : "light") << " at " << side;
        }
    }
    QtColorScheme::apply(false);
}

}  // namespace
}  // namespace kestro
