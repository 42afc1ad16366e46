/*
 * Makes status items that share one bus connection and looks up symbols by name.
 */
#include "platform/gnome/GnomeStatusBar.h"

#include "platform/SymbolImages.h"
#include "platform/gnome/GnomeStatusItem.h"

namespace kestro {

GnomeStatusBar::GnomeStatusBar(QDBusConnection bus) : bus_(std::move(bus)) {}

// The length is ignored. Items share one object path, so a second one alive at the same time is
// not exported.
std::unique_ptr<StatusItem> GnomeStatusBar::statusItem(double) {
    return std::make_unique<GnomeStatusItem>(bus_);
}

std::shared_ptr<Image> GnomeStatusBar::systemSymbol(const std::string& name,
                                                    const std::string& accessibilityDescription) {
    return SymbolImages::named(name, accessibilityDescription);
}

}  // namespace kestro
