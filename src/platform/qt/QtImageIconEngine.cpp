/*
 * Paints an Image into a fresh QImage when Qt asks for an icon. The painting methods get a size
 * from fit, which keeps the proportions, and hand it to render, which draws through a QtCanvas and
 * recolours templates. Clones share the Image instead of copying it.
 */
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
    // The tighter side decides: a 20 x 10 picture in a 16 x 16 box has scales 0.8 and 1.6, takes
    // 0.8 and becomes 16 x 8. The short side of a very thin picture could round to 0, so it is
    // kept at 1 or more.
    const double scale = std::min(box.width() / image.size.width, box.height() / image.size.height);
    return QSize(std::max(1, static_cast<int>(std::lround(image.size.width * scale))),
                 std::max(1, static_cast<int>(std::lround(image.size.height * scale))));
}

QImage QtImageIconEngine::render(const Image& image, QSize pixels, const QColor& tint) {
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint below relies on alpha 0 where nothing was
    // drawn.
    out.fill(Qt::transparent);
    if (pixels.isEmpty() || !image.draw) return out;
    QPainter painter(&out);
    Rect bounds(0, 0, pixels.width(), pixels.height());
    if (!image.drawsAtPixelSize) {
        // The picture draws in its own units and the painter stretches them to pixels; one with
        // drawsAtPixelSize gets the pixel bounds and no scaling.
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
    // Rendered in device pixels, then marked with the ratio so that it covers its logical size: 22
    // x 11 at ratio 2 is painted as 44 x 22. tint_ is called for a plain picture too, so it must
    // hold a function.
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

namespace {

// Records the size Qt hands to `scaledPixmap`, and draws nothing.
class SizeProbe : public QIconEngine {
public:
    explicit SizeProbe(QSize* seen) : seen_(seen) {}
    void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override {}
    QPixmap pixmap(const QSize&, QIcon::Mode, QIcon::State) override { return {}; }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal) override {
        *seen_ = size;
        return {};
    }
    QIconEngine* clone() const override { return new SizeProbe(seen_); }

private:
    QSize* seen_;
};

// Up to Qt 6.7 `scaledPixmap` is asked for device pixels; from 6.8 on for the logical size,
// with the scale beside it. Which one the running Qt does is asked of it once, so that a build
// against one Qt still draws sharp icons on another.
bool scaledPixmapTakesLogicalSize() {
    static const bool logical = [] {
        // Declared before probe, whose engine writes to it through a pointer. The request for 8 x
        // 8 at scale 2 arrives as 8 x 8 when Qt passes logical sizes and as 16 x 16 when it passes
        // device pixels.
        QSize seen;
        const QIcon probe(new SizeProbe(&seen));
        (void)probe.pixmap(QSize(8, 8), 2.0);
        return seen == QSize(8, 8);
    }();
    return logical;
}

}  // namespace

QPixmap QtImageIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                        qreal scale) {
    // 16 x 16 at scale 2 becomes 32 x 32 here, unless Qt has already multiplied it.
    const QSize pixels = scaledPixmapTakesLogicalSize() ? (QSizeF(size) * scale).toSize() : size;
    QPixmap out = pixmap(pixels, mode, state);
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
