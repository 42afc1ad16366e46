#pragma once

#include <memory>
#include <string>

#include "platform/Image.h"
#include "platform/Menu.h"

namespace kestro {

// The program's item in the desktop's status area (the tray), with the menu it opens.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    // False where the desktop shows the item without a button of its own; such an item keeps its
    // menu but has no image or tooltip.
    virtual bool hasButton() const = 0;
    virtual void setImage(std::shared_ptr<Image> image) = 0;
    virtual std::shared_ptr<Image> image() const = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
};

class StatusBar {
public:
    static constexpr double kVariableLength = -1;

    virtual ~StatusBar() = default;
    // A new item in the status area; it stays there for as long as it lives.
    virtual std::unique_ptr<StatusItem> statusItem(double length) = 0;
    // One of the desktop's symbol pictures by name, or none when it has no such symbol.
    virtual std::shared_ptr<Image> systemSymbol(const std::string& name,
                                                const std::string& accessibilityDescription) = 0;
};

}  // namespace kestro
