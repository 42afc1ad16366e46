#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/KeyCombination.h"

namespace kestro {

// A key combination the desktop binds in its own settings, and what it binds it to.
struct DesktopKeyBinding {
    KeyCombination keys;
    std::string action;  // the desktop's own name for it: "left_workspace_key", "GoToDesktop"

    friend bool operator==(const DesktopKeyBinding&, const DesktopKeyBinding&) = default;
};

// Reads the desktops' key bindings from the text their settings are kept in. Pure: the caller
// fetches the text (files, gsettings, xfconf-query). Keys Kestro cannot bind are left out.
struct DesktopKeyBindings {
    // A GTK accelerator as XFCE, MATE, Cinnamon and GNOME store them: "<Primary><Alt>Left",
    // "<Control><Super>d", "<Shift><Alt>Page_Down".
    static std::optional<KeyCombination> fromAccelerator(std::string_view accelerator);
    // An openbox key: "C-A-Left", "W-d", "S-A-Tab"; of a chain ("C-a b") its first key, the one
    // openbox grabs.
    static std::optional<KeyCombination> fromOpenboxKey(std::string_view key);

    // XFCE's channel xfce4-keyboard-shortcuts as an xfconf XML file. Per group (commands,
    // xfwm4) the "custom" bindings count where there are any, else the "default" ones.
    static std::vector<DesktopKeyBinding> fromXfconfXml(const std::string& xml);
    // The same channel as `xfconf-query -c xfce4-keyboard-shortcuts -l -v` prints it.
    static std::vector<DesktopKeyBinding> fromXfconfQuery(const std::string& listing);
    // `gsettings list-recursively SCHEMA` output: one "schema key value" a line, the value a
    // string ('<Super>d') or a list of them (['<Control><Alt>Left', '<Super>Page_Up']). A value
    // longer than kMaxGsettingsValue is skipped, its "schema key" added to `overlong`.
    static constexpr size_t kMaxGsettingsValue = 4096;
    static std::vector<DesktopKeyBinding> fromGsettings(
        const std::string& listing, std::vector<std::string>* overlong = nullptr);
    // openbox's rc.xml (or LXQt's lxqt-rc.xml): the keybinds of its keyboard section.
    static std::vector<DesktopKeyBinding> fromOpenboxRc(const std::string& xml);
};

}  // namespace kestro
