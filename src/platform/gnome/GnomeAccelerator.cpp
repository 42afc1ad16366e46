/*
 * Spells a key symbol and a modifier mask as accelerator text. keyName tries letters and digits,
 * then the punctuation table, then the names KeyCombination has for special keys. gnomeAccelerator
 * puts the modifiers in front, or gives nothing when the key has no name.
 */
#include "platform/gnome/GnomeAccelerator.h"

#include "input/KeyCombination.h"
#include "platform/HotKeyService.h"

namespace kestro {

namespace {

struct Punctuation {
    char character;
    const char* name;
};

// Keys that type punctuation go by their key names; a bare "." is no accelerator.
constexpr Punctuation kPunctuation[] = {
    {'.', "period"},     {'-', "minus"},       {'=', "equal"},       {'/', "slash"},
    {';', "semicolon"},  {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"},
    {'\\', "backslash"}, {'`', "grave"},       {',', "comma"},       {' ', "space"},
};

std::optional<std::string> keyName(uint32_t keySymbol) {
    // Letters are named in lower case; Shift is expressed by the modifier mask alone.
    if (keySymbol >= 'A' && keySymbol <= 'Z') keySymbol += 'a' - 'A';
    if ((keySymbol >= 'a' && keySymbol <= 'z') || (keySymbol >= '0' && keySymbol <= '9'))
        return std::string(1, static_cast<char>(keySymbol));
    for (const auto& p : kPunctuation)
        if (keySymbol == static_cast<uint32_t>(p.character)) return std::string(p.name);
    // Left, Page_Up, BackSpace, F5...: the names Kestro keeps are the keyboard's own.
    if (keySymbol >= 0xff00) {
        std::string name = KeyCombination::keyName(keySymbol);
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> gnomeAccelerator(uint32_t keySymbol, uint32_t modifiers) {
    auto key = keyName(keySymbol);
    if (!key) return std::nullopt;
    // The order is fixed, so equal masks give equal text: controlKey and optionKey with 'K' give
    // "<Control><Alt>k". Other bits in the mask are ignored.
    std::string accelerator;
    if (modifiers & controlKey) accelerator += "<Control>";
    if (modifiers & optionKey) accelerator += "<Alt>";
    if (modifiers & shiftKey) accelerator += "<Shift>";
    if (modifiers & cmdKey) accelerator += "<Super>";
    return accelerator + *key;
}

}  // namespace kestro
