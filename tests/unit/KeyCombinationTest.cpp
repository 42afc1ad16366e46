/*
 * Checks that key combinations read from text come back in one portable form, and that the
 * interface shows them in its own language. Tables pair an input with its expected text, and text
 * that was written back must parse to an equal combination. The shown form depends on the language
 * held by L10n, so that test first sets up a simulated platform with the shipped string tables.
 */
#include "input/KeyCombination.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/HotKeyService.h"
#include "platform/sim/SimPlatform.h"
#include "settings/L10n.h"

namespace kestro {
namespace {

// Modifiers are bits of one mask, so further ones such as shiftKey or cmdKey can be or-ed on in
// the tables.
constexpr uint32_t kCtrlAlt = controlKey | optionKey;

// What a user or a script may write, and what Kestro reads it as: one way written back.
TEST(KeyCombinationTest, ParsesWhatPeopleWriteAndWritesItOneWay) {
    struct Case {
        const char* typed;
        std::optional<std::string> written;  // none: refused
    };
    // Modifiers are written in a fixed order however they were typed: "Super+Alt+Left" becomes
    // "Alt+Super+Left". Function keys may stand alone, but U and Left need a modifier, and for U
    // Shift is not enough.
    const std::vector<Case> cases = {
        {"Ctrl+Alt+Left", "Ctrl+Alt+Left"},
        {"Super+Alt+Left", "Alt+Super+Left"},
        {"ctrl+alt+shift+u", "Ctrl+Alt+Shift+U"},
        {"Shift+Control+Alt+U", "Ctrl+Alt+Shift+U"},
        {" Meta + Ctrl + Alt + Right ", "Ctrl+Alt+Super+Right"},
        {"Win+F5", "Super+F5"},
        {"Primary+Alt+t", "Ctrl+Alt+T"},
        {"Ctrl+Alt+backspace", "Ctrl+Alt+BackSpace"},
        {"Ctrl+Alt+Enter", "Ctrl+Alt+Return"},
        {"Ctrl+Alt+PageUp", "Ctrl+Alt+Page_Up"},
        {"Ctrl+Alt+KP_Left", "Ctrl+Alt+Left"},
        {"Super+comma", "Super+,"},
        {"Ctrl+Alt+7", "Ctrl+Alt+7"},
        {"F12", "F12"},
        {"Shift+F24", "Shift+F24"},
        {"none", "none"},
        {"NONE", "none"},
        // Refused: unknown parts, repeats, nothing after the last '+', typing keys alone.
        {"Ctrl+Alt+Banana", std::nullopt},
        {"Hyper+Left", std::nullopt},
        {"Ctrl+Ctrl+Left", std::nullopt},
        {"Ctrl+Alt+", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"U", std::nullopt},
        {"Shift+U", std::nullopt},
        {"Left", std::nullopt},
        {"Ctrl+Alt+F25", std::nullopt},
        {"Ctrl+Alt+F0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto parsed = KeyCombination::parse(c.typed);
        // This has to stop the test: if a row meant to be refused were accepted, the comparison
        // below would read an empty `written`.
        ASSERT_EQ(parsed.has_value(), c.written.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->text(), *c.written);
        EXPECT_EQ(KeyCombination::parse(parsed->text()), parsed);  // a round trip
    }
    // The text alone could hide a wrong stored key, so key and mask are compared too. "U" is held
    // as lower-case 'u' without a Shift bit, although it is written as a capital.
    EXPECT_EQ(KeyCombination::parse("Ctrl+Alt+U"), (KeyCombination{'u', kCtrlAlt}));
    EXPECT_EQ(KeyCombination::parse("Ctrl+Alt+Left"), (KeyCombination{0xff51, kCtrlAlt}));
}

// The interface writes the same keys in its language, as the desktops' own translations do.
TEST(KeyCombinationTest, TheInterfaceNamesKeysInItsLanguage) {
    SimPlatform sim;
    sim.resources().bundleDir = KESTRO_RESOURCES_DIR;
    struct Case {
        AppLanguage language;
        KeyCombination keys;
        std::string shown;
    };
    // Only the names change with the language. The order and the plus signs stay as in the
    // portable form, as in "Strg+Alt+Umschalt+U".
    const std::vector<Case> cases = {
        {AppLanguage::english, {0xff51, kCtrlAlt}, "Ctrl+Alt+Left"},
        {AppLanguage::english, {0xff53, kCtrlAlt | cmdKey}, "Ctrl+Alt+Super+Right"},
        {AppLanguage::english, {}, "None"},
        {AppLanguage::german, {0xff51, kCtrlAlt}, "Strg+Alt+Links"},
        {AppLanguage::german, {'u', kCtrlAlt | shiftKey}, "Strg+Alt+Umschalt+U"},
        {AppLanguage::german, {0xff08, kCtrlAlt}, "Strg+Alt+Löschen"},
        {AppLanguage::german, {0xff53, kCtrlAlt | cmdKey}, "Strg+Alt+Super+Rechts"},
        {AppLanguage::french, {0xff0d, kCtrlAlt}, "Ctrl+Alt+Entrée"},
        {AppLanguage::simplifiedChinese, {0xff52, kCtrlAlt}, "Ctrl+Alt+上"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The choice stays in force until the next call, so each row sets its own language before
        // asking for the text.
        L10n::setLanguage(c.language);
        EXPECT_EQ(c.keys.displayText(), c.shown);
        // The command line and the defaults stay in the portable form.
        if (!c.keys.empty()) {
            // Run while the row's language is still set: under German, text() must not give
            // "Strg+Alt+Links", which would no longer stand for the same keys when stored.
            EXPECT_EQ(KeyCombination::parse(c.keys.text()), c.keys);
        }
    }
}

}  // namespace
}  // namespace kestro
