#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/DesktopBindingsReader.h"

namespace kestro {

class XConnection;

// The key bindings of the X11 desktop that is running, read from where that desktop keeps them:
// XFCE's xfconf channel, the gsettings schemas of MATE, Cinnamon and GNOME, openbox's rc.xml.
// Which desktop runs comes from XDG_CURRENT_DESKTOP and the window manager's name. Where nothing
// can be read (no such tool, no such file), nothing is bound. Files and tools are read off the
// interface thread, with a deadline (see DesktopBindingsReader).
class X11DesktopBindings {
public:
    X11DesktopBindings(XConnection& x, DesktopBindingsReader::Log log)
        : x_(x), reader_(std::move(log)) {}

    void refresh();
    // "XFCE: left_workspace_key" for a combination the desktop binds; none otherwise.
    std::optional<std::string> find(const KeyCombination& keys) const;
    const std::vector<DesktopKeyBinding>& bindings() const { return bindings_; }
    const std::string& desktopName() const { return desktop_; }

private:
    std::string windowManagerName();
    std::optional<std::string> openboxConfigFile();

    XConnection& x_;
    DesktopBindingsReader reader_;
    std::string desktop_;
    std::vector<DesktopKeyBinding> bindings_;
};

}  // namespace kestro
