#pragma once

#include <string>
#include <utility>
#include <vector>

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

// The shortcuts whose keys run a handler on the compositor's side: their names and the texts
// the desktop's settings show.
std::string shortcuts(const std::vector<std::pair<std::string, std::string>>& namesAndTexts);

// For each shortcut (by name) the frame its key gives a window, as Kestro worked it out from
// the snapshot of `version`.
struct Prepared {
    std::string shortcut;
    std::string windowId;
    MirrorRect frame;
};
std::string prepared(long long version, const std::vector<Prepared>& answers);
// The answers the compositor's side holds, still good at `version`.
std::string prepared(long long version);

}  // namespace MirrorCommands

}  // namespace kestro
