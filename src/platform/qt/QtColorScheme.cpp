/*
 * Builds a dark palette and switches the application between it and the standard palette of its
 * current style. apply compares the wanted look with what isDark reads from the palette in use, so
 * no separate flag is kept and a repeated call does not replace the palette.
 */
#include "platform/qt/QtColorScheme.h"

#include <QApplication>
#include <QStyle>

namespace kestro {

QPalette QtColorScheme::darkPalette() {
    const QColor window(0x2d, 0x2d, 0x2d), base(0x1f, 0x1f, 0x1f), button(0x3a, 0x3a, 0x3a);
    const QColor text(0xee, 0xee, 0xee), dimmed(0x80, 0x80, 0x80);
    const QColor highlight(0x3d, 0x84, 0xd6);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window.lighter(115));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    // The bevel shades follow from the button colour: lighter(150) multiplies its brightness by
    // 1.5, darker(160) divides it by 1.6.
    p.setColor(QPalette::Light, button.lighter(150));
    p.setColor(QPalette::Midlight, button.lighter(125));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, button.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xb4, 0x8c, 0xf0));
    // The calls above name no group and so set all groups at once; the disabled colours have to
    // come after them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, dimmed);
    return p;
}

bool QtColorScheme::isDark(const QPalette& palette) {
    // The dark palette gives 45 against 238, hence dark; equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

void QtColorScheme::apply(bool dark) {
    if (!qApp) return;
    if (isDark(QApplication::palette()) == dark) return;
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
}

}  // namespace kestro
