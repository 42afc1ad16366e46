#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "X11Rig.h"

namespace kestro::x11test {

enum class DesktopKind { xfce, mate, lxqt, cinnamon };
const char* name(DesktopKind kind);
inline void PrintTo(DesktopKind kind, std::ostream* out) {
    *out << name(kind);
}

// A whole desktop session on the rig's X server, as its packages ship it and as a display manager
// starts it: the command of its entry in /usr/share/xsessions with the desktop's names in the
// environment, a session bus of its own, and a home and runtime folder of its own, so nothing of
// the user's settings is read or changed. Everything the session starts carries a mark in its
// environment; when the session goes, whatever still carries it is ended too (services the bus
// started, daemons that left the process group).
class DesktopSession {
public:
    DesktopSession(X11Rig& rig, DesktopKind kind);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts the session and waits until its window manager runs and its panel shows.
    bool start();
    // Ends the session and everything it started; returns how many processes had to be looked
    // for beyond the session's own group.
    int stop();
    const std::string& error() const { return error_; }
    DesktopKind kind() const { return kind_; }
    // From the session command to a running window manager and panel.
    std::chrono::milliseconds startTime() const { return startTime_; }

    // The environment the session gives the programs it starts.
    const std::vector<std::string>& environment() const { return environment_; }
    const std::filesystem::path& home() const { return home_; }
    // The window manager as it names itself (_NET_WM_NAME of its check window).
    std::string windowManagerName();
    // Processes of this session still running.
    std::vector<pid_t> processes() const;

    // Runs a program inside the session (gsettings, xfconf-query, dbus-send...) and waits for it;
    // its standard output goes to `output`.
    bool run(const std::vector<std::string>& argv, std::string* output = nullptr);

private:
    bool fail(const std::string& message);
    bool panelShown();

    X11Rig& rig_;
    DesktopKind kind_;
    std::filesystem::path dir_;
    std::filesystem::path home_;
    std::string mark_;
    std::vector<std::string> environment_;
    ChildProcess bus_;
    ChildProcess session_;
    std::string error_;
    std::chrono::milliseconds startTime_{0};
    int runs_ = 0;
};

}  // namespace kestro::x11test
