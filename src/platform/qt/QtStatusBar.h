#pragma once

#include <memory>
#include <string>

#include "platform/StatusBar.h"

namespace kestro {

class QtTrayTint;

// Tray items as Qt shows them; the symbols are Kestro's own drawings, since the desktop has no
// symbol set to ask.
class QtStatusBar : public StatusBar {
public:
    // `tint` may be null (a backend that cannot tell, or offscreen tests).
    explicit QtStatusBar(QtTrayTint* tint);

    std::unique_ptr<StatusItem> statusItem(double length) override;
    std::shared_ptr<Image> systemSymbol(const std::string& name,
                                        const std::string& accessibilityDescription) override;

private:
    QtTrayTint* tint_;
};

}  // namespace kestro
