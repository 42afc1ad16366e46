#pragma once

#include <QProxyStyle>

namespace kestro {

// The application's style for the tray menu, with room for the command icons at their own
// size: styles draw a menu's icons in a square of their small icon size (16 pixels in most),
// which would squeeze the 22 × 14 pictures to 16 × 10 and blur their one-point outline.
class QtMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    QtMenuStyle() = default;

    // In device-independent pixels: the widest icon the menu shows.
    void setIconWidth(int width) { iconWidth_ = width; }

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    int iconWidth_ = 0;
};

}  // namespace kestro
