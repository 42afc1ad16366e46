#pragma once

#include <QKeySequence>

#include <cstdint>
#include <optional>
#include <string>

#include "input/KeyCombination.h"

class QKeyEvent;

namespace kestro {

// The keys a user pressed, as Kestro's key model has them: for recording a shortcut in the
// settings window.
struct QtKeyEquivalent {
    // The combination of a key press; none while only modifiers are down, or for a key Kestro
    // cannot bind. On X11 the event carries the key's symbol; elsewhere Qt's key code is mapped.
    static std::optional<KeyCombination> fromKeyEvent(const QKeyEvent& event);
    // The key symbol of a Qt key code; 0 for one Kestro cannot bind.
    static uint32_t keySymbol(int qtKey);
    // The keys of a menu row's key equivalent (a letter, digit, comma or period with the menu's
    // modifier flags); empty for anything else. Command is Ctrl alone and Super beside Ctrl.
    static QKeySequence menuKeys(const std::string& keyEquivalent, uint64_t modifierMask);
};

}  // namespace kestro
