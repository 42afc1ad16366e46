/*
 * Creates tray items whose icon colour comes from the panel tint when there is one, and looks up
 * symbols among the drawn images. With no tint the colour callback answers none, which leaves the
 * item to its palette colour.
 */
#include "platform/qt/QtStatusBar.h"

#include "platform/SymbolImages.h"
#include "platform/qt/QtStatusItem.h"
#include "platform/qt/QtTrayTint.h"

namespace kestro {

QtStatusBar::QtStatusBar(QtTrayTint* tint) : tint_(tint) {}

std::unique_ptr<StatusItem> QtStatusBar::statusItem(double) {
    QtTrayTint* tint = tint_;
    // The callback holds the tint pointer itself, not this object, so the tint has to outlive the
    // item.
    auto item =
        std::make_unique<QtStatusItem>([tint](unsigned long iconWindow) -> std::optional<QColor> {
            if (!tint) return std::nullopt;
            return tint->iconColor(iconWindow);
        });
    item->setThemeIconName(QStringLiteral("kestro-tray-symbolic"));
    if (tint) {
        QtStatusItem* raw = item.get();
        tint->setChangeObserver([raw] { raw->refreshIcon(); });
    }
    return item;
}

std::shared_ptr<Image> QtStatusBar::systemSymbol(const std::string& name,
                                                 const std::string& accessibilityDescription) {
    return SymbolImages::named(name, accessibilityDescription);
}

}  // namespace kestro
