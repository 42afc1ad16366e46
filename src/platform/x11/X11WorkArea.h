#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/XConnection.h"

namespace kestro {

// The window manager's own idea of the work area, folded into the per-monitor areas the docks'
// struts give. _NET_WORKAREA is one rectangle over all monitors and wrong with several of them,
// so it never replaces the struts; but a desktop may reserve space no dock window declares (a
// panel drawn by the window manager itself), and that shows only there. What it reserves along a
// screen edge beyond the deepest strut on that edge is taken as one more strut covering the whole
// edge.
namespace X11WorkArea {

// Left, right, top and bottom: how far in from each edge of the screen.
using Insets = std::array<int64_t, 4>;

// How far the rectangle `area` keeps from each edge of a `width` x `height` screen; none when it
// is empty or reaches outside the screen (a stale or meaningless property).
std::optional<Insets> insetsOf(const XRect& area, int64_t width, int64_t height);

// Insets of the window manager's work area that the docks' deepest struts (`struts`, per edge)
// do not explain; zero on every other edge.
Insets unexplained(const Insets& workArea, const Insets& struts);

// `visible`, the part of `monitor` the struts leave, narrowed by `reserved` (from the screen's
// edges) where the reservation's inner edge falls on the monitor. A monitor it would cover
// whole keeps its area.
XRect narrowed(const XRect& monitor, const XRect& visible, const Insets& reserved, int64_t width,
               int64_t height);

// The work area of the desktop shown: the four values of `current` in the _NET_WORKAREA list.
std::optional<XRect> currentArea(const std::vector<uint32_t>& workAreas, uint32_t current);

}  // namespace X11WorkArea
}  // namespace kestro
