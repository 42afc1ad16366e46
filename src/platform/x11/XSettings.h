#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace kestro {

// The settings a desktop's settings daemon publishes on the _XSETTINGS_SETTINGS property of
// the _XSETTINGS_S<screen> selection's owner (GTK's theme, fonts, the cursor...).
namespace XSettings {

struct Color {
    uint16_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Color&) const = default;
};
using Value = std::variant<int32_t, std::string, Color>;

// The settings in the property's bytes by name. Whatever the bytes hold, reading stops at the
// first setting that does not fit in them; the ones before it are kept.
std::map<std::string, Value> parse(std::string_view bytes);

}  // namespace XSettings

}  // namespace kestro
