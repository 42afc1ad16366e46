/*
 * Turns layout regions into rectangles and converts between the app's bottom-left-origin space and
 * the top-left-origin space used for window access. axFrame() joins the two: it takes the region
 * from rect(), mirrors it about the height of the primary screen and rounds the result. The screen
 * lookup works in the app's space, so points must not be converted before it.
 */
#include "layout/Geometry.h"

#include <cmath>

#include "platform/Platform.h"

namespace kestro::Geometry {

double rounded(double value) {
    return std::round(value);
}

double primaryHeight() {
    auto list = Platform::current().screens().screens();
    return list.empty() ? 0 : list.front().frame.height();
}

Rect rect(LayoutAction action, const Screen& screen) {
    const Rect& v = screen.visibleFrame;
    const double X = v.minX(), Y = v.minY(), W = v.width(), H = v.height();
    // Sizes are rounded once and the right and top regions are placed from the far edge, so
    // opposite halves have equal size. For W = 1441, hw is 721 and the right half starts at X +
    // 720, sharing one point with the left.
    const double hw = rounded(W * 0.5);
    const double hh = rounded(H * 0.5);
    const double t = rounded(W / 3);
    switch (action) {
        case LayoutAction::leftHalf:
            return {X, Y, hw, H};
        case LayoutAction::rightHalf:
            return {X + W - hw, Y, hw, H};
        case LayoutAction::topHalf:
            return {X, Y + H - hh, W, hh};
        case LayoutAction::bottomHalf:
            return {X, Y, W, hh};
        case LayoutAction::topLeft:
            return {X, Y + H - hh, hw, hh};
        case LayoutAction::topRight:
            return {X + W - hw, Y + H - hh, hw, hh};
        case LayoutAction::bottomLeft:
            return {X, Y, hw, hh};
        case LayoutAction::bottomRight:
            return {X + W - hw, Y, hw, hh};
        case LayoutAction::maximize:
            return {X, Y, W, H};
        // For a visible area of 1440 by 900 this gives 950 by 702, inset by 245 and 99.
        case LayoutAction::center: {
            const double cw = rounded(W * 0.66);
            const double ch = rounded(H * 0.78);
            return {X + (W - cw) * 0.5, Y + (H - ch) * 0.5, cw, ch};
        }
        case LayoutAction::leftThird:
            return {X, Y, t, H};
        case LayoutAction::centerThird:
            // The middle takes what the outer thirds leave, so the three fill the width exactly:
            // 1000 splits into 333, 334 and 333.
            return {X + t, Y, W - (t + t), H};
        case LayoutAction::rightThird:
            return {X + W - t, Y, t, H};
        case LayoutAction::leftTwoThirds:
            return {X, Y, W - t, H};
        case LayoutAction::rightTwoThirds:
            return {X + t, Y, W - t, H};
    }
    return v;
}

AXFrame axFrame(LayoutAction action, const Screen& screen) {
    const Rect r = rect(action, screen);
    const double P = primaryHeight();
    // The top edge, maxY, becomes the origin because y now runs downwards. With P = 900, a bottom
    // half from 0 to 450 lands at y = 450.
    return {{rounded(r.minX()), rounded(P - r.maxY())}, {rounded(r.width()), rounded(r.height())}};
}

Point toAX(Point point) {
    return {point.x, primaryHeight() - point.y};
}

Rect flip(const Rect& rect) {
    return {rect.minX(), primaryHeight() - rect.maxY(), rect.width(), rect.height()};
}

std::optional<std::size_t> screenIndex(Point p, const std::vector<Screen>& screens) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect& f = screens[i].frame;
        // The margin catches points just outside an edge: a frame from 0 to 1440 accepts x from -2
        // up to, but not including, 1442. Grown neighbours overlap, and there the earlier screen
        // in the list wins.
        const Rect grown(f.minX() - 2, f.minY() - 2, f.width() + 4, f.height() + 4);
        if (p.x >= grown.minX() && p.x < grown.maxX() && p.y >= grown.minY() && p.y < grown.maxY())
            return i;
    }
    return std::nullopt;
}

std::optional<Screen> screen(Point containing) {
    auto list = Platform::current().screens().screens();
    if (auto i = screenIndex(containing, list)) return list[*i];
    return std::nullopt;
}

}  // namespace kestro::Geometry
