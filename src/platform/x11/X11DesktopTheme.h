#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/DesktopTheme.h"

class QProcess;

namespace kestro {

class XConnection;
class X11EventPump;

// Whether the desktop is light or dark, as its settings say: the GTK theme and its dark
// preference from the settings daemon (XSETTINGS, which XFCE, MATE, Cinnamon and GNOME run),
// GNOME's colour scheme (gsettings), GTK's settings.ini where no daemon runs (LXQt) and GTK_THEME.
// Followed while Kestro runs: a change of theme is told to the observer.
class X11DesktopTheme {
public:
    X11DesktopTheme(XConnection& x, X11EventPump& events);
    ~X11DesktopTheme();

    bool isDark() const { return DesktopTheme::isDark(hints_); }
    // Whether the panels are dark: XFCE draws its panels dark in a light theme too (its
    // "dark mode", on by default); elsewhere they follow the theme.
    bool panelIsDark() const { return isDark() || panelDarkMode_.value_or(false); }
    const DesktopThemeHints& hints() const { return hints_; }
    void setChangeObserver(std::function<void()> observer) { changed_ = std::move(observer); }

private:
    void readXSettings();
    void askColorScheme();
    void askPanelDarkMode();
    void update(const DesktopThemeHints& hints);

    XConnection& x_;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_atom_t settings_ = XCB_NONE;
    xcb_window_t owner_ = XCB_NONE;
    // settings.ini and the environment, read once; the daemon's values go over them.
    DesktopThemeHints base_;
    DesktopThemeHints hints_;
    std::optional<std::string> colorScheme_;
    std::unique_ptr<QProcess> gsettings_;
    std::optional<bool> panelDarkMode_;
    std::unique_ptr<QProcess> xfconf_;
    std::function<void()> changed_;
};

}  // namespace kestro
