#pragma once

#include <functional>
#include <string>

namespace kestro {

// What the entry point knows of the session it was started in, from the environment.
struct SessionEnvironment {
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string sessionType;     // XDG_SESSION_TYPE
    std::string currentDesktop;  // XDG_CURRENT_DESKTOP, only to name the desktop in a message

    static SessionEnvironment fromProcess();
};

enum class Backend { x11, kwin, gnome, unsupported };

struct BackendChoice {
    Backend backend = Backend::x11;
    // For `unsupported`: the one line that says what Kestro runs on.
    std::string message;
};

// The backend for a session. A Wayland session runs Kestro through KWin when KWin is on the
// session bus, through GNOME Shell when that is, even though Xwayland's DISPLAY is set too (an
// X11 program can neither grab keys nor move Wayland windows there); another Wayland compositor
// gets no backend. Any other session is X11. The bus is asked only for a Wayland session.
BackendChoice chooseBackend(const SessionEnvironment& environment,
                            const std::function<bool()>& kwinOnSessionBus,
                            const std::function<bool()>& gnomeShellOnSessionBus);

}  // namespace kestro
