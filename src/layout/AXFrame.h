#pragma once

#include "platform/Rect.h"

namespace kestro {

// A window frame as written to a window: top-left position and size in top-left-origin
// coordinates.
struct AXFrame {
    Point position;
    Size size;
    friend bool operator==(const AXFrame&, const AXFrame&) = default;
};

}  // namespace kestro
