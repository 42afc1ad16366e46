#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// The interface languages. The raw value doubles as the name of the language folder
// ("de" -> de.lproj); `system` has none and follows the desktop's language choice.
enum class AppLanguage {
    system,
    english,
    simplifiedChinese,
    german,
    french,
    russian,
    japanese,
    spanish,
};

namespace AppLanguages {

inline constexpr std::array<AppLanguage, 8> allCases = {
    AppLanguage::system, AppLanguage::english, AppLanguage::simplifiedChinese, AppLanguage::german,
    AppLanguage::french, AppLanguage::russian, AppLanguage::japanese,          AppLanguage::spanish,
};

std::string rawValue(AppLanguage language);
// The case whose raw value is exactly `raw`.
std::optional<AppLanguage> fromRawValue(std::string_view raw);

}  // namespace AppLanguages

}  // namespace kestro
