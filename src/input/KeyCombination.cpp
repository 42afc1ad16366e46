/*
 * Converts key combinations between text and the pair of key symbol and modifier mask. parse()
 * splits the text at "+", resolves the leading parts through modifierNamed() and the last through
 * keyNamed(), then refuses combinations that would get in the way of typing. text() and
 * displayText() share join(), which writes the modifiers in table order and takes the key's name
 * from keyName() or the interface language. Letters, digits and function keys are computed; the
 * other keys come from one table that serves both directions.
 */
#include "input/KeyCombination.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/HotKeyService.h"
#include "settings/L10n.h"

namespace kestro {

namespace {

struct NamedKey {
    uint32_t key;
    const char* name;     // portable, as written on the command line and in the defaults
    const char* textKey;  // the interface's own name for it, or null where it has none
    const char* alias1;   // other names desktops and people use
    const char* alias2;
};

// Each key has a single row, and its first name is the one keyName() writes. Aliases are only
// read, so "Esc" parses but is written back as "Escape".
constexpr NamedKey kNamedKeys[] = {
    {0xff51, "Left", "key.left", "KP_Left", nullptr},
    {0xff53, "Right", "key.right", "KP_Right", nullptr},
    {0xff52, "Up", "key.up", "KP_Up", nullptr},
    {0xff54, "Down", "key.down", "KP_Down", nullptr},
    {0xff0d, "Return", "key.return", "Enter", "KP_Enter"},
    {0xff08, "BackSpace", "key.backspace", nullptr, nullptr},
    {0xffff, "Delete", "key.delete", "Del", "KP_Delete"},
    {0xff09, "Tab", "key.tab", nullptr, nullptr},
    {0x0020, "Space", "key.space", nullptr, nullptr},
    {0xff1b, "Escape", "key.escape", "Esc", nullptr},
    {0xff50, "Home", "key.home", "KP_Home", nullptr},
    {0xff57, "End", "key.end", "KP_End", nullptr},
    {0xff55, "Page_Up", "key.pageUp", "Prior", "PageUp"},
    {0xff56, "Page_Down", "key.pageDown", "Next", "PageDown"},
    {0xff63, "Insert", "key.insert", "KP_Insert", nullptr},
    {0xff61, "Print", "key.print", nullptr, nullptr},
    {0x002c, ",", nullptr, "comma", nullptr},
    {0x002e, ".", nullptr, "period", nullptr},
    {0x002d, "-", nullptr, "minus", nullptr},
    {0x003d, "=", nullptr, "equal", nullptr},
    {0x002f, "/", nullptr, "slash", nullptr},
    {0x003b, ";", nullptr, "semicolon", nullptr},
    {0x0027, "'", nullptr, "apostrophe", nullptr},
    {0x005b, "[", nullptr, "bracketleft", nullptr},
    {0x005d, "]", nullptr, "bracketright", nullptr},
    {0x005c, "\\", nullptr, "backslash", nullptr},
    {0x0060, "`", nullptr, "grave", nullptr},
};

// The function keys have consecutive symbols, so F24 is 0xffbe + 23 = 0xffd5.
constexpr uint32_t kF1 = 0xffbe;
constexpr int kFunctionKeys = 24;

struct Modifier {
    uint32_t mask;
    const char* name;
    const char* textKey;
};
// The one order every surface writes them in.
constexpr std::array<Modifier, 4> kModifiers = {{
    {controlKey, "Ctrl", "key.ctrl"},
    {optionKey, "Alt", "key.alt"},
    {shiftKey, "Shift", "key.shift"},
    {cmdKey, "Super", "key.super"},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower() is undefined for negative values other than EOF, hence the cast for bytes
    // above 0x7f.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result points into the caller's text and lives no longer than that; text of nothing but
// spaces gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::optional<uint32_t> modifierNamed(std::string_view name) {
    const std::string n = lower(name);
    if (n == "ctrl" || n == "control" || n == "primary" || n == "strg") return controlKey;
    if (n == "alt" || n == "mod1" || n == "option") return optionKey;
    if (n == "shift") return shiftKey;
    if (n == "super" || n == "meta" || n == "win" || n == "mod4" || n == "logo") return cmdKey;
    return std::nullopt;
}

// Keys that type text: bound without Ctrl, Alt or Super, they would swallow the user's typing.
bool typesText(uint32_t key) {
    // Below 0x100 lie the letters, digits, space and punctuation. The range 0xff50 to 0xff57 adds
    // the arrows, Home, End and the page keys. Of the keys that can be named, Print and the
    // function keys remain, and those may be bound alone.
    return key < 0x100 || key == 0xff0d || key == 0xff08 || key == 0xffff || key == 0xff09 ||
           (key >= 0xff50 && key <= 0xff57) || key == 0xff1b || key == 0xff63;
}

std::string join(const KeyCombination& combination, bool localized) {
    if (combination.empty()) return localized ? L10n::text("key.none") : "none";
    std::string out;
    for (const auto& m : kModifiers)
        if (combination.modifiers & m.mask)
            out += std::string(localized ? L10n::text(m.textKey) : m.name) + "+";
    std::string key = KeyCombination::keyName(combination.key);
    // Keys without a text key, such as punctuation and letters, keep their portable name in the
    // localized form too.
    if (localized)
        for (const auto& k : kNamedKeys)
            if (k.key == combination.key && k.textKey) key = L10n::text(k.textKey);
    return out + key;
}

}  // namespace

std::string KeyCombination::keyName(uint32_t key) {
    // Letters are held in lower case and written in upper case: 'u' gives "U", and parsing "U"
    // gives 'u' again.
    if (key >= 'a' && key <= 'z') return std::string(1, static_cast<char>(key - 'a' + 'A'));
    if (key >= '0' && key <= '9') return std::string(1, static_cast<char>(key));
    if (key >= kF1 && key < kF1 + kFunctionKeys) {
        // Appended, not `"F" + std::to_string(...)`: GCC 12 at -O3 warns (wrongly) about that
        // form's copy, and warnings stop the build.
        std::string name = "F";
        // 0xffc2 - 0xffbe + 1 = 5, so that symbol is written "F5".
        name += std::to_string(key - kF1 + 1);
        return name;
    }
    for (const auto& k : kNamedKeys)
        if (k.key == key) return k.name;
    return {};
}

// Tries single letters and digits, then function keys, then the table, ignoring case throughout. A
// lone "F" is settled as the letter before the function-key branch, and "T" gives the same key as
// "t" without implying Shift.
std::optional<uint32_t> KeyCombination::keyNamed(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (std::isalpha(static_cast<unsigned char>(c)))
            return static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(c)));
        if (c >= '0' && c <= '9') return static_cast<uint32_t>(c);
    }
    const std::string n = lower(name);
    if (n.size() >= 2 && n[0] == 'f') {
        int number = 0;
        // At most two digits are accepted, which keeps the number small. "F12" gives 12 and so
        // 0xffbe + 11 = 0xffc9; "F25" fails the range test below and finds no row in the table
        // either.
        bool digits = n.size() <= 3;
        for (size_t i = 1; i < n.size() && digits; ++i) {
            digits = std::isdigit(static_cast<unsigned char>(n[i])) != 0;
            number = number * 10 + (n[i] - '0');
        }
        if (digits && number >= 1 && number <= kFunctionKeys)
            return kF1 + static_cast<uint32_t>(number - 1);
    }
    for (const auto& k : kNamedKeys)
        for (const char* candidate : {k.name, k.alias1, k.alias2})
            if (candidate && lower(candidate) == n) return k.key;
    return std::nullopt;
}

std::string KeyCombination::text() const {
    return join(*this, false);
}

// Meant for display: parse() does not look up the localized key names, so this form may not read
// back.
std::string KeyCombination::displayText() const {
    return join(*this, true);
}

std::optional<KeyCombination> KeyCombination::parse(std::string_view text) {
    text = trimmed(text);
    // An empty combination is a successful result, distinct from the nullopt that reports
    // unreadable text.
    if (lower(text) == "none") return KeyCombination{};
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            parts.push_back(trimmed(text.substr(start)));
            break;
        }
        parts.push_back(trimmed(text.substr(start, plus - start)));
        start = plus + 1;
    }
    // Text that is empty or ends in "+" has no key. "Ctrl++" splits into "Ctrl" and two empty
    // parts and is refused here, so plus itself cannot be written as a key.
    if (parts.empty() || parts.back().empty()) return std::nullopt;
    KeyCombination combination;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto modifier = modifierNamed(parts[i]);
        // Repeats are found by mask, not by spelling: "Ctrl+Control+U" is refused. An empty part,
        // as in "Ctrl++U", names no modifier and fails too.
        if (!modifier || (combination.modifiers & *modifier)) return std::nullopt;
        combination.modifiers |= *modifier;
    }
    const auto key = keyNamed(parts.back());
    if (!key) return std::nullopt;
    combination.key = *key;
    // Shift alone is not enough, since it still types: "Shift+U" is refused, while "Shift+F5" and
    // a bare "F5" pass.
    if (typesText(*key) && !(combination.modifiers & (controlKey | optionKey | cmdKey)))
        return std::nullopt;
    return combination;
}

}  // namespace kestro
