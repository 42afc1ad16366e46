#pragma once

#include <xcb/xcb.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "X11Rig.h"

namespace kestro::x11test {

// What the fault tests do to a running desktop beyond what the rig offers. Free functions on the
// rig, so that the rig itself stays as it is.

// Runs a command-line tool against the rig's display and waits for it; true when it exits with 0.
bool runTool(X11Rig& rig, std::vector<std::string> argv, std::string* output = nullptr);

// Adds a RandR monitor or changes the one of that name; `onScreenOutput` ties it to Xvfb's one
// output ("screen"). `deleteMonitorNow` takes one away straight from the rig's connection, so that
// it lands within a millisecond. `monitorsAre` waits until the server lists `frames`.
bool setMonitor(X11Rig& rig, const std::string& name, const Frame& frame, bool primary,
                bool onScreenOutput);
bool deleteMonitorNow(X11Rig& rig, const std::string& name);
bool monitorsAre(X11Rig& rig, const std::vector<Frame>& frames);

// Presses a combination with the keyboard map as it is now (the rig's own key table is read once).
void pressWithCurrentKeymap(X11Rig& rig, uint32_t keysym, uint16_t modifiers);

// Starts kestro as the rig does, with some variables of its environment changed (a value) or
// removed (nothing). Waits for its launch line and, with `waitForHotKeys`, for its grabs.
bool startKestroWith(X11Rig& rig,
                     const std::map<std::string, std::optional<std::string>>& overrides,
                     bool waitForHotKeys = true);
std::filesystem::path kestroHome(X11Rig& rig);

// Starts `kind` with --replace over the running window manager and waits until it has taken over
// and manages windows. The returned process belongs to the caller.
ChildProcess replaceWindowManager(X11Rig& rig, WindowManagerKind kind, std::string& error);

// Input through XTest, in physical buttons, as a hand gives it.
bool xdotool(X11Rig& rig, std::vector<std::string> args);
std::pair<int, int> pointer(X11Rig& rig);
bool moveTo(X11Rig& rig, int x, int y);
// One small relative step at a time, each waited for, at about the pace of a hand: a warp makes
// no raw motion event, and kestro reads the pointer when it handles an event, so a drag that is
// over before the press is handled would find the pointer wherever the window manager's edge
// resistance left the window.
bool dragTo(X11Rig& rig, int x, int y);
// The mapped override-redirect top-level windows of a process: kestro's drag preview.
std::vector<xcb_window_t> overlaysOf(X11Rig& rig, int pid);

}  // namespace kestro::x11test
