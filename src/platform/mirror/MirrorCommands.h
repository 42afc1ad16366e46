#pragma once

#include <string>

#include "platform/mirror/DesktopMirror.h"

namespace kestro {

// The commands the compositor's side (KWin's script, GNOME Shell's extension) carries out, as
// the JSON objects it reads.
namespace MirrorCommands {

std::string frame(const std::string& windowId, const MirrorRect& frame);
std::string unminimize(const std::string& windowId);
std::string unfullscreen(const std::string& windowId);
std::string outline(const MirrorRect& frame);
std::string hideOutline();

}  // namespace MirrorCommands

}  // namespace kestro
