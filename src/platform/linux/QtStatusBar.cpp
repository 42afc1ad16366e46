/*
 * Hands out tray items that get their icon colour through a callback: the colour the panel asks
 * for, else black or white against what lies behind the icon, else no answer. A change in the tray
 * colours repaints the item.
 */
#include "platform/linux/QtStatusBar.h"

#include <QColor>

#include "platform/SymbolImages.h"
#include "platform/linux/QtStatusItem.h"
#include "platform/linux/X11TrayColors.h"

namespace kestro {

QtStatusBar::QtStatusBar(X11TrayColors* colors) : colors_(colors) {}

std::unique_ptr<StatusItem> QtStatusBar::statusItem(double) {
    X11TrayColors* colors = colors_;
    auto item =
        std::make_unique<QtStatusItem>([colors](unsigned long iconWindow) -> std::optional<QColor> {
            if (!colors) return std::nullopt;
            if (auto asked = colors->foreground()) return asked;
            // A panel that names no colour: contrast with what it shows around the icon.
            if (!iconWindow) return std::nullopt;
            const auto behind =
                colors->panelBackgroundAround(static_cast<xcb_window_t>(iconWindow));
            if (!behind) return std::nullopt;
            // Weighted brightness from 0 to 1, in which green counts most: a pure blue panel gives
            // 0.0722 and a white icon, a pure green one 0.7152 and a black icon.
            const double luminance =
                0.2126 * behind->redF() + 0.7152 * behind->greenF() + 0.0722 * behind->blueF();
            return luminance < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
        });
    if (colors) {
        QtStatusItem* raw = item.get();
        colors->setChangeObserver([raw] { raw->refreshIcon(); });
    }
    return item;
}

std::shared_ptr<Image> QtStatusBar::systemSymbol(const std::string& name,
                                                 const std::string& accessibilityDescription) {
    return SymbolImages::named(name, accessibilityDescription);
}

}  // namespace kestro
