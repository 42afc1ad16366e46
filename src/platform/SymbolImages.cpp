#include "platform/SymbolImages.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

const Color kInk{0, 0, 0, 1};

// The screen outline both symbols share, fitted to whole pixels of a square of side `side`: the
// stroke is centred on half pixels so a one-pixel line covers exactly one row of pixels.
struct Screen {
    double lineWidth;
    Rect outer;  // the outside edge of the stroke, on whole pixels
    double radius;

    explicit Screen(double side) {
        lineWidth = std::max(1.0, std::round(side / SymbolImages::kDesignSize));
        const double margin = std::max(1.0, std::round(side / 16));
        const double height = std::round(side * 12 / 16);
        const double bottom = std::floor((side - height) / 2);
        outer = Rect(margin, bottom, side - 2 * margin, height);
        radius = side * 2.5 / 16;
    }
    Rect strokeRect() const {
        const double half = lineWidth / 2;
        return Rect(outer.minX() + half, outer.minY() + half, outer.width() - lineWidth,
                    outer.height() - lineWidth);
    }
    // The inside of the outline.
    Rect inner() const {
        return Rect(outer.minX() + lineWidth, outer.minY() + lineWidth,
                    outer.width() - 2 * lineWidth, outer.height() - 2 * lineWidth);
    }
    // A divider of one line width at the middle of the inside, vertical or horizontal.
    Rect divider(bool vertical) const {
        const Rect in = inner();
        if (vertical) {
            const double x = std::round(in.midX() - lineWidth / 2);
            return Rect(x, in.minY(), lineWidth, in.height());
        }
        const double y = std::round(in.midY() - lineWidth / 2);
        return Rect(in.minX(), y, in.width(), lineWidth);
    }
};

bool drawSplit(Canvas& canvas, const Rect& bounds) {
    const Screen s(std::min(bounds.width(), bounds.height()));
    canvas.strokeRoundedRect(s.strokeRect(), s.radius, s.radius, kInk, s.lineWidth);
    const Rect divider = s.divider(true);
    canvas.fillRoundedRect(divider, 0, 0, kInk);
    // The left pane, filled: the window sent to one side. Square corners keep its edge at the
    // divider on whole pixels; at the outline they only thicken the rounded corners a little.
    const Rect in = s.inner();
    canvas.fillRoundedRect(Rect(in.minX(), in.minY(), divider.minX() - in.minX(), in.height()), 0,
                           0, kInk);
    return true;
}

bool drawGrid(Canvas& canvas, const Rect& bounds) {
    const Screen s(std::min(bounds.width(), bounds.height()));
    canvas.strokeRoundedRect(s.strokeRect(), s.radius, s.radius, kInk, s.lineWidth);
    canvas.fillRoundedRect(s.divider(true), 0, 0, kInk);
    canvas.fillRoundedRect(s.divider(false), 0, 0, kInk);
    return true;
}

}  // namespace

std::shared_ptr<Image> SymbolImages::named(const std::string& name,
                                           const std::string& accessibilityDescription) {
    Image::DrawHandler draw;
    if (name == "rectangle.split.2x1")
        draw = drawSplit;
    else if (name == "rectangle.grid.2x2")
        draw = drawGrid;
    else
        return nullptr;
    auto image = std::make_shared<Image>();
    image->size = {kDesignSize, kDesignSize};
    image->draw = std::move(draw);
    image->drawsAtPixelSize = true;
    image->accessibilityDescription = accessibilityDescription;
    return image;
}

}  // namespace kestro
