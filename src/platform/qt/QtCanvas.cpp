/*
 * Carries out the app's drawing calls on a borrowed QPainter, which has to outlive the canvas.
 * Both toQt overloads mirror y against height_, so shapes keep their size and only their place is
 * converted. The drawing methods set pen, brush and antialiasing between save and restore, so
 * these do not leak into the next call or into the caller's own painting.
 */
#include "platform/qt/QtCanvas.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

namespace kestro {

namespace {
QColor toQColor(const Color& c) {
    return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}
}  // namespace

QtCanvas::QtCanvas(QPainter& painter, double height) : painter_(painter), height_(height) {}

QRectF QtCanvas::toQt(const Rect& rect) const {
    // Qt wants the top edge, which is the app's maxY: at height 100 a rectangle from y 10 to y 30
    // starts at 100 - 30 = 70 and stays 20 high.
    return QRectF(rect.minX(), height_ - rect.maxY(), rect.width(), rect.height());
}

void QtCanvas::fillRoundedRect(const Rect& rect, double radiusX, double radiusY,
                               const Color& color) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(toQColor(color));
    painter_.drawRoundedRect(toQt(rect), radiusX, radiusY, Qt::AbsoluteSize);
    painter_.restore();
}

void QtCanvas::strokeRoundedRect(const Rect& rect, double radiusX, double radiusY,
                                 const Color& color, double lineWidth) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    // The line is centred on the outline, so half of lineWidth falls outside rect.
    painter_.setPen(QPen(toQColor(color), lineWidth));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRoundedRect(toQt(rect), radiusX, radiusY, Qt::AbsoluteSize);
    painter_.restore();
}

QPolygonF QtCanvas::toQt(const std::vector<Point>& points) const {
    QPolygonF out;
    for (const Point& p : points) out << QPointF(p.x, height_ - p.y);
    return out;
}

void QtCanvas::fillPolygon(const std::vector<Point>& points, const Color& color) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(toQColor(color));
    // drawPolygon joins the last point to the first, so callers need not repeat it.
    painter_.drawPolygon(toQt(points));
    painter_.restore();
}

void QtCanvas::strokePolyline(const std::vector<Point>& points, const Color& color,
                              double lineWidth) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    // Round caps reach half of lineWidth past the two ends.
    painter_.setPen(QPen(toQColor(color), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPolyline(toQt(points));
    painter_.restore();
}

Color QtCanvas::accentColor() const {
    const QColor c = QGuiApplication::palette().color(QPalette::Highlight);
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

}  // namespace kestro
