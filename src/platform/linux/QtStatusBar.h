#pragma once

#include <memory>
#include <string>

#include "platform/StatusBar.h"

namespace kestro {

class X11TrayColors;

// Tray items as Qt shows them; the symbols are Kestro's own drawings, since the desktop has no
// symbol set to ask.
class QtStatusBar : public StatusBar {
public:
    // `colors` may be null (no X connection to ask, as in offscreen tests).
    explicit QtStatusBar(X11TrayColors* colors);

    std::unique_ptr<StatusItem> statusItem(double length) override;
    std::shared_ptr<Image> systemSymbol(const std::string& name,
                                        const std::string& accessibilityDescription) override;

private:
    X11TrayColors* colors_;
};

}  // namespace kestro
