#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/kwin/KWinState.h"

namespace kestro {

// The commands the script carries out, as the JSON objects it reads.
namespace KWinCommands {

std::string frame(const std::string& windowId, const KRect& frame);
std::string unminimize(const std::string& windowId);
std::string unfullscreen(const std::string& windowId);
std::string outline(const KRect& frame);
std::string hideOutline();

// The shortcuts whose keys run a handler of the script's: their names and the texts the
// desktop's settings show.
std::string shortcuts(const std::vector<std::pair<std::string, std::string>>& namesAndTexts);

// For each shortcut (by name) the frame its key gives a window, as Kestro worked it out from
// the snapshot of `version`.
struct Prepared {
    std::string shortcut;
    std::string windowId;
    KRect frame;
};
std::string prepared(long long version, const std::vector<Prepared>& answers);
// The answers the script holds, still good at `version`.
std::string prepared(long long version);

}  // namespace KWinCommands

}  // namespace kestro
