/*
 * Turns each drawing call into one entry at the end of ops, so a test can check what was drawn and
 * in what order.
 */
#include "platform/sim/SimCanvas.h"

namespace kestro {

void SimCanvas::fillRoundedRect(const Rect& rect, double radiusX, double radiusY,
                                const Color& color) {
    // The values follow the field order of Op; a fill has line width 0 and no points.
    ops.push_back({Op::Kind::fill, rect, radiusX, radiusY, color, 0, {}});
}

void SimCanvas::strokeRoundedRect(const Rect& rect, double radiusX, double radiusY,
                                  const Color& color, double lineWidth) {
    ops.push_back({Op::Kind::stroke, rect, radiusX, radiusY, color, lineWidth, {}});
}

void SimCanvas::fillPolygon(const std::vector<Point>& points, const Color& color) {
    // Shapes made of points leave the rectangle and radii empty.
    ops.push_back({Op::Kind::fillPolygon, Rect(), 0, 0, color, 0, points});
}

void SimCanvas::strokePolyline(const std::vector<Point>& points, const Color& color,
                               double lineWidth) {
    ops.push_back({Op::Kind::strokePolyline, Rect(), 0, 0, color, lineWidth, points});
}

}  // namespace kestro
