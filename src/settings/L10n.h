#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/AppLanguage.h"

namespace kestro {

inline constexpr const char* kLanguageDidChangeNotification = "kestro.languageDidChange";

// One argument of a formatted text: a string (for %@ and %s) or a number (for %d).
using FormatArg = std::variant<std::string, int64_t>;

// Text lookup in the active interface language.
//
// The texts live in Kestro_Kestro.bundle, one <language>.lproj/Localizable.strings per language.
// The chosen language is re-read from the defaults at every lookup, so whatever is built after a
// change speaks the new language; the announcement only tells what is already on screen to
// redraw.
struct L10n {
    // The text of `key` in the active language's table, or the key itself.
    static std::string text(const std::string& key);
    // The text of `key` used as a printf-style format.
    static std::string format(const std::string& key, const std::vector<FormatArg>& args);

    // The language folder of the texts in use ("de", "zh-Hans"); "en" when no table is found.
    static std::string activeLanguage();

    // The stored choice; `system` when there is none or it names no language.
    static AppLanguage currentLanguage();
    // Stores the choice and posts kLanguageDidChangeNotification, even when nothing changed.
    // False when the choice could not be stored: the language stays as it was.
    static bool setLanguage(AppLanguage language);

private:
    class Bundle;
    // The .lproj folder of the active language, if there is one.
    static std::optional<std::string> activeFolder();
};

}  // namespace kestro
