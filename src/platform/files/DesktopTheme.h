#pragma once

#include <optional>
#include <string>

namespace kestro {

// What a desktop says about its light or dark look, each as one of its own settings gives it;
// any of them may be missing.
struct DesktopThemeHints {
    // GTK_THEME from the environment ("Adwaita:dark"), which overrides everything for GTK.
    std::optional<std::string> gtkThemeOverride = std::nullopt;
    // The freedesktop/GNOME colour scheme: "prefer-dark", "prefer-light" or "default".
    std::optional<std::string> colorScheme = std::nullopt;
    // The GTK theme's name, from XSETTINGS Net/ThemeName, gsettings gtk-theme or GTK's
    // settings.ini ("Greybird-dark", "Adwaita").
    std::optional<std::string> gtkThemeName = std::nullopt;
    // gtk-application-prefer-dark-theme (settings.ini, XSETTINGS Gtk/ApplicationPreferDarkTheme).
    std::optional<bool> preferDarkTheme = std::nullopt;
};

// Light or dark, as the desktop's own settings say it.
namespace DesktopTheme {

// True when the hints add up to a dark desktop: an explicit choice (GTK_THEME, the colour scheme,
// prefer-dark) wins over what the theme's name suggests; no hint at all is light.
bool isDark(const DesktopThemeHints& hints);
// A theme's name that says it is a dark one ("Adwaita-dark", "Mint-Y-Dark-Aqua", "BlackMATE",
// "HighContrastInverse").
bool nameIsDark(const std::string& themeName);
// The value of `key` in `group` of an INI text (GTK's settings.ini), trimmed; none when absent.
std::optional<std::string> iniValue(const std::string& text, const std::string& group,
                                    const std::string& key);
// A gsettings value as `gsettings get` prints it ('prefer-dark', with or without quotes).
std::string unquoted(const std::string& gsettingsValue);

}  // namespace DesktopTheme

}  // namespace kestro
