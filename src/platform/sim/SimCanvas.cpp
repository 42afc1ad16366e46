#include "platform/sim/SimCanvas.h"

namespace kestro {

void SimCanvas::fillRoundedRect(const Rect& rect, double radiusX, double radiusY,
                                const Color& color) {
    ops.push_back({Op::Kind::fill, rect, radiusX, radiusY, color, 0});
}

void SimCanvas::strokeRoundedRect(const Rect& rect, double radiusX, double radiusY,
                                  const Color& color, double lineWidth) {
    ops.push_back({Op::Kind::stroke, rect, radiusX, radiusY, color, lineWidth});
}

}  // namespace kestro
