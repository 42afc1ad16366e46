#include "platform/qt/QtImageIconEngine.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "platform/qt/QtCanvas.h"

namespace kestro {

QtImageIconEngine::QtImageIconEngine(std::shared_ptr<const Image> image, Tint tint,
                                     QString themeName)
    : image_(std::move(image)), tint_(std::move(tint)), themeName_(std::move(themeName)) {}

QSize QtImageIconEngine::fit(const Image& image, QSize box) {
    if (image.size.width <= 0 || image.size.height <= 0 || box.isEmpty()) return {};
    const double scale = std::min(box.width() / image.size.width, box.height() / image.size.height);
    return QSize(std::max(1, static_cast<int>(std::lround(image.size.width * scale))),
                 std::max(1, static_cast<int>(std::lround(image.size.height * scale))));
}

QImage QtImageIconEngine::render(const Image& image, QSize pixels, const QColor& tint) {
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (pixels.isEmpty() || !image.draw) return out;
    QPainter painter(&out);
    Rect bounds(0, 0, pixels.width(), pixels.height());
    if (!image.drawsAtPixelSize) {
        painter.scale(pixels.width() / image.size.width, pixels.height() / image.size.height);
        bounds = Rect(0, 0, image.size.width, image.size.height);
    }
    QtCanvas canvas(painter, bounds.height());
    image.draw(canvas, bounds);
    if (image.isTemplate) {
        // Keep the picture's opacity, take the colour of the text around it.
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(out.rect(), tint);
    }
    return out;
}

void QtImageIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                              QIcon::State) {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize logical = fit(*image_, rect.size());
    if (logical.isEmpty()) return;
    QImage picture = render(*image_, logical * dpr, tint_(mode));
    picture.setDevicePixelRatio(dpr);
    const QPoint at(rect.x() + (rect.width() - logical.width()) / 2,
                    rect.y() + (rect.height() - logical.height()) / 2);
    painter->drawImage(at, picture);
}

QPixmap QtImageIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) {
    const QSize pixels = fit(*image_, size);
    if (pixels.isEmpty()) return {};
    return QPixmap::fromImage(render(*image_, pixels, tint_(mode)));
}

QPixmap QtImageIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                        qreal scale) {
    // Qt asks with the size already in device pixels.
    QPixmap out = pixmap(size, mode, state);
    out.setDevicePixelRatio(scale);
    return out;
}

QSize QtImageIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    return fit(*image_, size);
}

QIconEngine* QtImageIconEngine::clone() const {
    return new QtImageIconEngine(image_, tint_, themeName_);
}

QString QtImageIconEngine::key() const {
    return QStringLiteral("kestro-drawn");
}

}  // namespace kestro
