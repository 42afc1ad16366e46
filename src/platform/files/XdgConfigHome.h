#pragma once

#include <filesystem>

namespace kestro {

// Where the user's configuration lives: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config, with the home folder from $HOME or else the password entry, else `lastResort`.
std::filesystem::path xdgConfigHome(const char* lastResort);

}  // namespace kestro
