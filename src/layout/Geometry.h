#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "layout/AXFrame.h"
#include "layout/LayoutAction.h"
#include "platform/Rect.h"
#include "platform/Screens.h"

namespace kestro {

// Region geometry and the two coordinate spaces: the app's (origin at the bottom-left of the
// primary screen, y upwards) and the window-access one (origin at its top-left, y downwards).
// Nothing is cached: the screen list is read afresh on every call.
namespace Geometry {

// Nearest whole number, halves away from zero.
double rounded(double value);

// Height of the primary (first) screen's frame, or 0 when there is no screen.
double primaryHeight();

// The region's rectangle in the app's space, from the screen's visible frame.
Rect rect(LayoutAction action, const Screen& screen);
// The region as written to a window: whole numbers in top-left-origin coordinates.
AXFrame axFrame(LayoutAction action, const Screen& screen);

// A point from the app's space to top-left-origin coordinates; not rounded.
Point toAX(Point point);
// A rectangle from one space to the other; the conversion is its own inverse.
Rect flip(const Rect& rect);

// The first screen whose frame, grown by 2 points on every side, contains the point.
std::optional<Screen> screen(Point containing);
std::optional<std::size_t> screenIndex(Point containing, const std::vector<Screen>& screens);

}  // namespace Geometry

}  // namespace kestro
