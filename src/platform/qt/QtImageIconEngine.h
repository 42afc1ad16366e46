#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QImage>

#include <functional>
#include <memory>

#include "platform/Image.h"

namespace kestro {

// Shows one of the app's drawn pictures wherever Qt wants an icon. The picture is painted each
// time Qt asks, at the pixel size of the device, and never kept: a template picture takes the
// colour `tint` gives for the icon's mode (the text colour of the menu or panel it sits in).
class QtImageIconEngine : public QIconEngine {
public:
    using Tint = std::function<QColor(QIcon::Mode mode)>;

    // `themeName`, when given, names an installed icon of the desktop's theme that shows the
    // same picture: a panel that draws its icons from the theme (and recolours symbolic ones to
    // its own text colour) takes that, any other the picture painted here.
    QtImageIconEngine(std::shared_ptr<const Image> image, Tint tint, QString themeName = {});

    // The picture at exactly `pixels`, tinted with `tint` when it is a template.
    static QImage render(const Image& image, QSize pixels, const QColor& tint);
    // The largest size of the picture's proportions that fits in `box`.
    static QSize fit(const Image& image, QSize box);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() override { return themeName_; }

private:
    std::shared_ptr<const Image> image_;
    Tint tint_;
    QString themeName_;
};

}  // namespace kestro
