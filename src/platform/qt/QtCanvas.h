#pragma once

#include "platform/Overlay.h"

class QPainter;
class QRectF;
class QPolygonF;

namespace kestro {

// A Canvas on a QPainter. The app draws with the origin at the bottom-left; Qt paints with it at
// the top-left, so every rectangle is flipped against the painted height.
class QtCanvas : public Canvas {
public:
    QtCanvas(QPainter& painter, double height);

    void fillRoundedRect(const Rect& rect, double radiusX, double radiusY,
                         const Color& color) override;
    void strokeRoundedRect(const Rect& rect, double radiusX, double radiusY, const Color& color,
                           double lineWidth) override;
    void fillPolygon(const std::vector<Point>& points, const Color& color) override;
    void strokePolyline(const std::vector<Point>& points, const Color& color,
                        double lineWidth) override;
    Color accentColor() const override;

private:
    QRectF toQt(const Rect& rect) const;
    QPolygonF toQt(const std::vector<Point>& points) const;

    QPainter& painter_;
    double height_;
};

}  // namespace kestro
