#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace kestro {

// Starting Kestro when the user logs in. Keeps no state: the desktop's login-item service is the
// only record of whether Kestro is registered.
struct LaunchAtLogin {
    // Receives nothing on success, else a text for the user.
    using Completion = std::function<void(const std::optional<std::string>& error)>;

    // Registers (true) or unregisters (false) right away. `completion` runs exactly once, always
    // later on the main queue, so the caller's completion code never runs inside this call.
    static void set(bool enabled, Completion completion);
    // Whether the desktop will start Kestro at login; false where it cannot.
    static bool isEnabled();
    // The failure as a sentence in the interface language, naming the file or folder and the
    // system's reason.
    static std::string describe(const LoginItemError& error);
};

}  // namespace kestro
