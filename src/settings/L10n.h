#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestro {

inline constexpr const char* kLanguageDidChangeNotification = "kestro.languageDidChange";

// One argument of a formatted text: a string (for %@ and %s) or a number (for %d).
using FormatArg = std::variant<std::string, int64_t>;

// Text lookup in the active interface language.
struct L10n {
    // The text of `key` in the active language's table, or the key itself.
    static std::string text(const std::string& key);
    // The text of `key` used as a printf-style format.
    static std::string format(const std::string& key, const std::vector<FormatArg>& args);
};

}  // namespace kestro
