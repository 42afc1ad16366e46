/*
 * Raises the style's small icon size to the width set for the menu's icons and passes other
 * metrics through unchanged.
 */
#include "platform/qt/QtMenuStyle.h"

#include <algorithm>

namespace kestro {

int QtMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric == PM_SmallIconSize) return std::max(value, iconWidth_);
    return value;
}

}  // namespace kestro
