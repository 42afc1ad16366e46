#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestro {

// A shortcut as GNOME Shell's accelerator parser reads it ("<Control><Alt>Left",
// "<Super>bracketleft") from the key's symbol and the hot-key service's modifier mask; none for
// a key without a name Kestro knows.
std::optional<std::string> gnomeAccelerator(uint32_t keySymbol, uint32_t modifiers);

}  // namespace kestro
