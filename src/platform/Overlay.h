#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Rect.h"

namespace kestro {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    Color withAlpha(double a) const { return {red, green, blue, a}; }
    friend bool operator==(const Color&, const Color&) = default;
};

// Vector drawing in a view's own coordinates (origin at the bottom-left, y upwards).
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void fillRoundedRect(const Rect& rect, double radiusX, double radiusY,
                                 const Color& color) = 0;
    virtual void strokeRoundedRect(const Rect& rect, double radiusX, double radiusY,
                                   const Color& color, double lineWidth) = 0;
    // A closed shape through `points`, filled.
    virtual void fillPolygon(const std::vector<Point>& points, const Color& color) = 0;
    // An open line through `points` with round ends and joins.
    virtual void strokePolyline(const std::vector<Point>& points, const Color& color,
                                double lineWidth) = 0;
    // The desktop's accent (highlight) colour.
    virtual Color accentColor() const = 0;
};

// A borderless, click-through window floating above normal windows, never focused and never in
// the window list. Its content is drawn by the `draw` callback given at creation.
class OverlayPanel {
public:
    using DrawCallback = std::function<void(Canvas& canvas, const Rect& bounds)>;

    virtual ~OverlayPanel() = default;
    // Frame in the app's bottom-left-origin space.
    virtual void setFrame(const Rect& frame) = 0;
    virtual void display() = 0;  // redraw now
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    virtual void setAlphaValue(double alpha) = 0;
    virtual bool isVisible() const = 0;
};

}  // namespace kestro
