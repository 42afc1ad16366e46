#pragma once

#include <vector>

#include "platform/desktop/DesktopBindingsReader.h"

namespace kestro {

// Key bindings kept in gsettings schemas, read with the gsettings tool (which goes through the
// session's own settings backend). Schemas that are not installed add nothing.
DesktopBindingsRead gsettingsKeyBindings(const std::vector<const char*>& schemas);

// Where GNOME keeps the keys its window manager, its shell and its settings daemon bind.
inline const std::vector<const char*>& gnomeKeyBindingSchemas() {
    static const std::vector<const char*> schemas = {
        "org.gnome.desktop.wm.keybindings", "org.gnome.mutter.keybindings",
        "org.gnome.settings-daemon.plugins.media-keys", "org.gnome.shell.keybindings"};
    return schemas;
}

}  // namespace kestro
