#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// A global shortcut: one key and the modifiers held with it, or none. The key is the keyboard
// symbol Linux desktops name keys by (0xff51 for Left, 'u' for U), so that the desktops' own
// bindings compare with Kestro's directly; the modifiers are the hot-key service's mask.
//
// Written the one way every surface shows it: modifiers in the order Ctrl, Alt, Shift, Super,
// then the key, joined by "+" ("Ctrl+Alt+Left", "Ctrl+Alt+Super+Right"). `text()` is the portable
// English form the command line and the defaults file use; `displayText()` names the keys in the
// interface language where it has names of its own ("Strg+Alt+Links").
struct KeyCombination {
    uint32_t key = 0;  // 0: no shortcut
    uint32_t modifiers = 0;

    bool empty() const { return key == 0; }

    std::string text() const;
    std::string displayText() const;

    // Reads "Super+Alt+Left", "ctrl+alt+shift+u", "Ctrl+Alt+BackSpace" or "none" (the empty
    // combination). Modifiers may come in any order and under the names desktops use (Control,
    // Primary, Meta, Win, Mod4...); none when a part is unknown, a modifier repeats, or a key
    // that types text comes without Ctrl, Alt or Super.
    static std::optional<KeyCombination> parse(std::string_view text);
    // The key's symbol for a desktop's key name ("Left", "Page_Up", "t", "T", "F5"); none for a
    // key Kestro cannot bind.
    static std::optional<uint32_t> keyNamed(std::string_view name);
    // The portable name of a key Kestro can bind ("Left", "U", "F5"); empty for any other.
    static std::string keyName(uint32_t key);

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

}  // namespace kestro
