#pragma once

#include <string>

#include "platform/kwin/KWinState.h"

namespace kestro {

// The commands the script carries out, as the JSON objects it reads.
namespace KWinCommands {

std::string frame(const std::string& windowId, const KRect& frame);
std::string unminimize(const std::string& windowId);
std::string unfullscreen(const std::string& windowId);
std::string outline(const KRect& frame);
std::string hideOutline();

}  // namespace KWinCommands

}  // namespace kestro
