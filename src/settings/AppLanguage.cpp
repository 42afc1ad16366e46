/*
 * Converts between AppLanguage values and their string codes through one table.
 */
#include "settings/AppLanguage.h"

namespace kestro::AppLanguages {

namespace {
// Indexed by the enumerator's numeric value, so order and length must match the enum.
constexpr std::string_view rawValues[] = {"", "en", "zh-Hans", "de", "fr", "ru", "ja", "es"};
}

std::string rawValue(AppLanguage language) {
    return std::string(rawValues[static_cast<size_t>(language)]);
}

std::optional<AppLanguage> fromRawValue(std::string_view raw) {
    for (AppLanguage language : allCases)
        if (rawValues[static_cast<size_t>(language)] == raw) return language;
    return std::nullopt;
}

}  // namespace kestro::AppLanguages
