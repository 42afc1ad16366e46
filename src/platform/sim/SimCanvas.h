/*
 * Stands in for a real drawing surface by keeping a list of operations instead of pixels, which
 * tests read directly from the public ops field.
 */
#pragma once

#include <vector>

#include "platform/Overlay.h"

namespace kestro {

// A canvas that records what is drawn on it.
class SimCanvas : public Canvas {
public:
    // One struct serves all four kinds, so kind decides which of the other fields mean something.
    struct Op {
        enum class Kind { fill, stroke, fillPolygon, strokePolyline } kind;
        Rect rect;
        double radiusX = 0;
        double radiusY = 0;
        Color color;
        double lineWidth = 0;       // strokes only
        std::vector<Point> points;  // polygons and polylines only
    };

    void fillRoundedRect(const Rect& rect, double radiusX, double radiusY,
                         const Color& color) override;
    void strokeRoundedRect(const Rect& rect, double radiusX, double radiusY, const Color& color,
                           double lineWidth) override;
    void fillPolygon(const std::vector<Point>& points, const Color& color) override;
    void strokePolyline(const std::vector<Point>& points, const Color& color,
                        double lineWidth) override;
    Color accentColor() const override { return accent; }

    Color accent{0.0, 0.478, 1.0, 1.0};
    // In drawing order; it grows until its user clears it.
    std::vector<Op> ops;
};

}  // namespace kestro
