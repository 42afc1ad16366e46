#pragma once

#include "platform/Overlay.h"
#include "platform/Rect.h"

namespace kestro {

// The content of the snap preview: a translucent rounded rectangle in the accent colour, a little
// inside the target region so neighbouring regions stay apart.
class PreviewView {
public:
    static constexpr double kInset = 5;
    static constexpr double kCornerRadius = 12;
    static constexpr double kFillAlpha = 0.2;
    static constexpr double kStrokeAlpha = 0.9;
    static constexpr double kLineWidth = 2.5;

    void draw(Canvas& canvas, const Rect& bounds) const;
};

}  // namespace kestro
