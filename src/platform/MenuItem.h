#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Image.h"

namespace kestro {

// Modifier flags of a menu key equivalent. On the Linux desktop, Command stands for Ctrl when it
// is alone and for Super beside Control.
inline constexpr uint64_t kMenuControlFlag = 0x40000;
inline constexpr uint64_t kMenuOptionFlag = 0x80000;
inline constexpr uint64_t kMenuCommandFlag = 0x100000;

// One row of a menu: a titled item or a separator.
struct MenuItem {
    using Action = std::function<void(const MenuItem& item)>;

    static MenuItem separatorItem() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }

    std::string title;
    bool isSeparator = false;
    bool enabled = true;
    // One character, UTF-8 encoded, or empty for none. Arrows are U+F700..U+F703.
    std::string keyEquivalent;
    uint64_t keyEquivalentModifierMask = 0;
    // The keys as the interface writes them ("Ctrl+Alt+Left", "Strg+Q"), shown beside the title
    // on every surface that draws the menu; empty for none.
    std::string shortcutText;
    // A value the item carries for whoever handles it.
    std::optional<std::string> representedObject;
    std::shared_ptr<const Image> image;
    // Called with the item when the user chooses it; an item without one does nothing.
    Action action;
};

}  // namespace kestro
