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

bool drawSliders(Canvas& canvas, const Rect& bounds) {
    const double side = std::min(bounds.width(), bounds.height());
    const double line = std::max(1.0, std::round(side / SymbolImages::kDesignSize));
    const double knob = std::round(side * 4 / 16);
    const double left = std::round(side / 16);
    const double right = side - left;
    // Each knob sits somewhere else along its track, as on a mixing desk.
    const double rows[3] = {side * 4 / 16, side * 8 / 16, side * 12 / 16};
    const double knobs[3] = {side * 10 / 16, side * 5 / 16, side * 9 / 16};
    for (int i = 0; i < 3; ++i) {
        const double y = std::round(rows[i] - line / 2);
        canvas.fillRoundedRect(Rect(left, y, right - left, line), 0, 0, kInk);
        const double x = std::round(knobs[i] - knob / 2);
        const double ky = std::round(rows[i] - knob / 2);
        canvas.fillRoundedRect(Rect(x, ky, knob, knob), knob / 2, knob / 2, kInk);
    }
    return true;
}

Image::DrawHandler checkBadge(Color fill, Color mark) {
    return [fill, mark](Canvas& canvas, const Rect& bounds) {
        const double side = std::min(bounds.width(), bounds.height());
        const double r = side * 7.5 / 16;
        const double cx = bounds.midX();
        const double cy = bounds.midY();
        canvas.fillRoundedRect(Rect(cx - r, cy - r, 2 * r, 2 * r), r, r, fill);
        canvas.strokePolyline({{cx - 0.45 * r, cy + 0.02 * r},
                               {cx - 0.12 * r, cy - 0.32 * r},
                               {cx + 0.45 * r, cy + 0.36 * r}},
                              mark, r * 0.2);
        return true;
    };
}

Image::DrawHandler warningBadge(Color fill, Color mark) {
    return [fill, mark](Canvas& canvas, const Rect& bounds) {
        const double side = std::min(bounds.width(), bounds.height());
        const double x0 = bounds.midX() - side / 2;
        const double y0 = bounds.midY() - side / 2;
        const double round = side * 1.6 / 16;  // the stroke that rounds the corners
        const std::vector<Point> triangle = {
            {x0 + side / 2, y0 + side - round / 2 - side / 32},
            {x0 + round / 2, y0 + side * 1.5 / 16 + round / 2},
            {x0 + side - round / 2, y0 + side * 1.5 / 16 + round / 2}};
        canvas.fillPolygon(triangle, fill);
        std::vector<Point> outline = triangle;
        outline.push_back(triangle.front());
        canvas.strokePolyline(outline, fill, round);
        const double bar = side * 1.7 / 16;
        const double cx = x0 + side / 2;
        canvas.fillRoundedRect(Rect(cx - bar / 2, y0 + side * 6 / 16, bar, side * 5.2 / 16),
                               bar / 2, bar / 2, mark);
        canvas.fillRoundedRect(Rect(cx - bar * 0.6, y0 + side * 3.4 / 16, bar * 1.2, bar * 1.2),
                               bar * 0.6, bar * 0.6, mark);
        return true;
    };
}

// A symbol drawn on demand at the pixel size it is shown at, on the design grid.
std::shared_ptr<Image> symbol(Image::DrawHandler draw, const std::string& description) {
    auto image = std::make_shared<Image>();
    image->size = {SymbolImages::kDesignSize, SymbolImages::kDesignSize};
    image->draw = std::move(draw);
    image->drawsAtPixelSize = true;
    image->accessibilityDescription = description;
    return image;
}

}  // namespace

std::shared_ptr<Image> SymbolImages::badge(const std::string& name, const Color& fill,
                                           const Color& mark) {
    Image::DrawHandler draw;
    if (name == "checkmark.circle.fill")
        draw = checkBadge(fill, mark);
    else if (name == "exclamationmark.triangle.fill")
        draw = warningBadge(fill, mark);
    else
        return nullptr;
    return symbol(std::move(draw), name);
}

std::shared_ptr<Image> SymbolImages::named(const std::string& name,
                                           const std::string& accessibilityDescription) {
    Image::DrawHandler draw;
    if (name == "rectangle.split.2x1")
        draw = drawSplit;
    else if (name == "rectangle.grid.2x2")
        draw = drawGrid;
    else if (name == "slider.horizontal.3")
        draw = drawSliders;
    else
        return nullptr;
    return symbol(std::move(draw), accessibilityDescription);
}

}  // namespace kestro
