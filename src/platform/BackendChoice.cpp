/*
 * Picks the desktop backend from three environment strings and, only for a Wayland session, from
 * up to two probes the caller passes in.
 */
#include "platform/BackendChoice.h"

#include <cstdlib>

namespace kestro {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // A std::string must not be built from null, so an unset variable reads as empty.
    return value ? value : "";
}

}  // namespace

SessionEnvironment SessionEnvironment::fromProcess() {
    return {variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"),
            variable("XDG_CURRENT_DESKTOP")};
}

BackendChoice chooseBackend(const SessionEnvironment& environment,
                            const std::function<bool()>& kwinOnSessionBus,
                            const std::function<bool()>& gnomeShellOnSessionBus) {
    // A session that says it is X11 is, whatever a nested compositor left in the environment.
    if (environment.sessionType == "x11") return {Backend::x11, {}};
    const bool wayland =
        !environment.waylandDisplay.empty() || environment.sessionType == "wayland";
    // X11 is also the default: a session type of "tty" with no Wayland display ends here, before
    // either probe runs.
    if (!wayland) return {Backend::x11, {}};
    // An empty probe counts as "not found"; calling it would throw.
    if (kwinOnSessionBus && kwinOnSessionBus()) return {Backend::kwin, {}};
    if (gnomeShellOnSessionBus && gnomeShellOnSessionBus()) return {Backend::gnome, {}};
    const std::string desktop =
        environment.currentDesktop.empty() ? "" : " (" + environment.currentDesktop + ")";
    // main() logs this text as fatal and exits with 1.
    return {Backend::unsupported,
            "Kestro: this Wayland session" + desktop +
                " is run by neither KWin nor GNOME Shell; Kestro supports X11 sessions with any "
                "EWMH window manager, Plasma's Wayland session (KWin) and GNOME's (GNOME "
                "Shell); exiting"};
}

}  // namespace kestro
