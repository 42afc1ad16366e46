#pragma once

#include <QDBusConnection>

#include <memory>
#include <string>

#include "platform/StatusBar.h"

namespace kestro {

// GNOME Shell shows no tray: Kestro's item is the button its Shell extension puts in the top
// bar, which reads the menu from Kestro over D-Bus (GnomeStatusItem). The symbols are Kestro's
// own drawings, as on the other desktops.
class GnomeStatusBar : public StatusBar {
public:
    // `bus` is the connection that holds Kestro's name, where the extension looks for the menu.
    explicit GnomeStatusBar(QDBusConnection bus);

    std::unique_ptr<StatusItem> statusItem(double length) override;
    std::shared_ptr<Image> systemSymbol(const std::string& name,
                                        const std::string& accessibilityDescription) override;

private:
    QDBusConnection bus_;
};

}  // namespace kestro
