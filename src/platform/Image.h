#pragma once

#include <functional>
#include <string>

#include "platform/Overlay.h"
#include "platform/Rect.h"

namespace kestro {

// A vector picture with no pixels of its own: `draw` paints it each time the desktop renders it,
// at whatever scale the desktop needs, into bounds with the origin at (0, 0) and y upwards. A
// template image counts only by its opacity; where it is shown, the desktop tints it to match
// the text around it.
struct Image {
    using DrawHandler = std::function<bool(Canvas& canvas, const Rect& bounds)>;

    Size size;
    DrawHandler draw;
    bool isTemplate = false;
    // A picture that lays itself out for any bounds it is given (the desktop's symbols) is drawn
    // at the pixel size shown, so its lines can sit on whole pixels; any other is scaled.
    bool drawsAtPixelSize = false;
    std::string accessibilityDescription;
};

}  // namespace kestro
