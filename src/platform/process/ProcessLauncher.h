#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestro {

// Starts helper programs (xdg-open, notify-send, a new instance of Kestro) directly, without a
// shell, and reaps them from the main loop when they end.
class ProcessLauncher {
public:
    // `program` is a path, or a name looked up in PATH. False when it could not be started.
    static bool spawn(const std::string& program, const std::vector<std::string>& arguments);
    static std::optional<std::string> findInPath(const std::string& name);
};

}  // namespace kestro
