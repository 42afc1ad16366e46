#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kestro {

// A file where a desktop keeps its settings, named by the desktop or by any program that can set
// a property on the root window: read only when it is a regular file of at most `maxBytes`, and
// never waited on (a FIFO, a device or a terminal is refused as it is opened). None when there is
// no such file (then `refusal` stays empty) or when it is refused (then `refusal` says why).
std::optional<std::string> readDesktopFile(const std::string& path, size_t maxBytes,
                                           std::string* refusal);

}  // namespace kestro
