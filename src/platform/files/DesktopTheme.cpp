/*
 * Weighs the desktop's theme hints in a fixed order and stops at the first one that settles the
 * matter. isDark asks the GTK override, then the colour scheme, then the dark preference, and
 * falls back on words in the theme's name. The other functions turn raw text from gsettings or an
 * INI file into plain values. Nothing is kept between calls, so the result depends on the
 * arguments alone.
 */
#include "platform/files/DesktopTheme.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace kestro {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    // Newlines are stripped as well, since the output of a command ends with one and would hide
    // the closing quote from unquoted.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

bool DesktopTheme::nameIsDark(const std::string& themeName) {
    const std::string name = lower(themeName);
    for (const char* word : {"dark", "black", "inverse", "night"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

std::string DesktopTheme::unquoted(const std::string& gsettingsValue) {
    std::string value = trim(gsettingsValue);
    // The size check keeps a lone quote from counting as both ends. Only one matching pair is
    // removed: 'prefer-dark' goes from 13 characters to the 11 inside.
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool DesktopTheme::isDark(const DesktopThemeHints& hints) {
    // GTK_THEME=Name:variant names the theme and its variant for every GTK program.
    if (hints.gtkThemeOverride && !hints.gtkThemeOverride->empty()) {
        const std::string& value = *hints.gtkThemeOverride;
        const auto colon = value.find(':');
        // A variant decides alone: "Adwaita-dark:light" is light, whatever the name suggests.
        if (colon != std::string::npos) return lower(value.substr(colon + 1)) == "dark";
        return nameIsDark(value);
    }
    // Any other scheme, such as "default", settles nothing and falls through to the hints below.
    if (hints.colorScheme) {
        const std::string scheme = unquoted(*hints.colorScheme);
        if (scheme == "prefer-dark") return true;
        if (scheme == "prefer-light") return false;
    }
    // Only true is decisive; false still leaves the theme's name to be examined.
    if (hints.preferDarkTheme && *hints.preferDarkTheme) return true;
    return hints.gtkThemeName && nameIsDark(*hints.gtkThemeName);
}

std::optional<std::string> DesktopTheme::iniValue(const std::string& text, const std::string& group,
                                                  const std::string& key) {
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        if (t[0] == '[') {
            // Set anew at each header, so a group that appears twice is read in both places.
            inGroup = t == "[" + group + "]";
            continue;
        }
        const auto eq = t.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        // The last one counts, as GLib's key files read them.
        if (trim(t.substr(0, eq)) == key) found = trim(t.substr(eq + 1));
    }
    return found;
}

}  // namespace kestro
