#include "platform/linux/QtStatusBar.h"

#include "platform/SymbolImages.h"
#include "platform/linux/QtStatusItem.h"
#include "platform/linux/X11TrayColors.h"

namespace kestro {

QtStatusBar::QtStatusBar(X11TrayColors* colors) : colors_(colors) {}

std::unique_ptr<StatusItem> QtStatusBar::statusItem(double) {
    X11TrayColors* colors = colors_;
    auto item = std::make_unique<QtStatusItem>([colors]() -> std::optional<QColor> {
        if (!colors) return std::nullopt;
        return colors->foreground();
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
