#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <utility>

#include "X11Rig.h"

namespace kestro::x11test {

// kestro's own windows seen from outside, and its settings controls found through the places the
// traced program reports (KESTRO_TRACE=1), so that a test or the demo can click them as a user.

// A text property of `window` (UTF8_STRING or STRING), "" when it has none.
std::string textProperty(X11Rig& rig, xcb_window_t window, const std::string& name);

// kestro's mapped top-level window with this title in both of its title properties.
xcb_window_t kestroWindowTitled(X11Rig& rig, const std::string& title);

// How many times the settings page has said where `control` is, and the last place it gave, in
// the window's coordinates.
std::pair<int, std::optional<Frame>> tracedControl(X11Rig& rig, const std::string& control);

// The middle of a control of the settings window `window`, in root coordinates.
std::optional<std::pair<int, int>> controlMiddle(X11Rig& rig, xcb_window_t window,
                                                 const std::string& control);

}  // namespace kestro::x11test
