/*
 * Each picture is a closure that computes its shapes from the bounds it receives, so nothing is
 * measured until the canvas draws. image() outlines one screen and fills what fillRect() returns
 * for the action; displayIcon() lays out two panels and fills one. Coordinates grow upward, so a
 * top region begins at half the height. At 22 by 14 the one-unit margin leaves a frame at (1, 1)
 * of 20 by 12, which the examples below use.
 */
#include "shell/MenuIcon.h"

namespace kestro {

namespace {

const Color kBlack{0, 0, 0, 1};
// A template image is coloured from its alpha alone, so outline and fill are both black and differ
// only in opacity.
constexpr double kOutlineAlpha = 0.38;
constexpr double kLineWidth = 1;
constexpr double kFillInset = 0.4;
constexpr double kScreenRadius = 2;
constexpr double kRegionRadius = 1.4;
constexpr double kPanelRadius = 1.6;
// Equal to kPanelRadius less kFillInset, 1.6 - 0.4, which keeps the fill's corners concentric with
// the panel's outline.
constexpr double kPanelFillRadius = 1.2;
constexpr double kPanelGap = 1.5;

Rect inset(const Rect& r, double d) {
    // Both sides lose `d`, hence the doubling: the 20 by 12 frame inset by 0.4 becomes 19.2 by
    // 11.2 at (1.4, 1.4).
    return Rect(r.minX() + d, r.minY() + d, r.width() - 2 * d, r.height() - 2 * d);
}

std::shared_ptr<Image> templateImage(Image::DrawHandler draw) {
    auto image = std::make_shared<Image>();
    image->size = MenuIcon::size;
    image->draw = std::move(draw);
    image->isTemplate = true;
    return image;
}

}  // namespace

std::optional<Rect> MenuIcon::fillRect(const WindowAction& action, const Rect& frame) {
    const double x = frame.minX(), y = frame.minY(), w = frame.width(), h = frame.height();
    const double third = w / 3;
    // Handled before the layout lookup, with margins of 0.18 on each side of 0.64: 12.8 by 7.68 at
    // (4.6, 3.16).
    if (action.kind() == WindowAction::Kind::restore)
        return Rect(x + 0.18 * w, y + 0.18 * h, 0.64 * w, 0.64 * h);
    const auto layout = action.layoutAction();
    // With no region, image() draws the bare outline.
    if (!layout) return std::nullopt;
    switch (*layout) {
        case LayoutAction::leftHalf:
            return Rect(x, y, w / 2, h);
        case LayoutAction::rightHalf:
            return Rect(x + w / 2, y, w / 2, h);
        // The upper half starts at 1 + 6 = 7 and ends at 13; bottomHalf covers 1 to 7.
        case LayoutAction::topHalf:
            return Rect(x, y + h / 2, w, h / 2);
        case LayoutAction::bottomHalf:
            return Rect(x, y, w, h / 2);
        case LayoutAction::topLeft:
            return Rect(x, y + h / 2, w / 2, h / 2);
        case LayoutAction::topRight:
            return Rect(x + w / 2, y + h / 2, w / 2, h / 2);
        case LayoutAction::bottomLeft:
            return Rect(x, y, w / 2, h / 2);
        case LayoutAction::bottomRight:
            return Rect(x + w / 2, y, w / 2, h / 2);
        case LayoutAction::maximize:
            return frame;
        case LayoutAction::center:
            // The leftover space is split evenly: 13.2 by 9.36 at (4.4, 2.32).
            return Rect(x + (w - 0.66 * w) / 2, y + (h - 0.78 * h) / 2, 0.66 * w, 0.78 * h);
        case LayoutAction::leftThird:
            return Rect(x, y, third, h);
        case LayoutAction::centerThird:
            return Rect(x + third, y, third, h);
        case LayoutAction::rightThird:
            return Rect(x + 2 * third, y, third, h);
        case LayoutAction::leftTwoThirds:
            return Rect(x, y, 2 * third, h);
        // Starts where the left third ends, at about 7.67, and is 13.33 wide, so it meets the
        // frame's right edge at 21.
        case LayoutAction::rightTwoThirds:
            return Rect(x + third, y, 2 * third, h);
    }
    return std::nullopt;
}

std::shared_ptr<Image> MenuIcon::image(const WindowAction& action) {
    // The action is captured by value because drawing happens after the caller's reference may
    // have ended.
    return templateImage([action](Canvas& canvas, const Rect& bounds) {
        const Rect frame = inset(bounds, 1);
        canvas.strokeRoundedRect(frame, kScreenRadius, kScreenRadius,
                                 kBlack.withAlpha(kOutlineAlpha), kLineWidth);
        // The fill comes last so that it covers the translucent outline where they meet.
        if (auto region = fillRect(action, frame))
            canvas.fillRoundedRect(inset(*region, kFillInset), kRegionRadius, kRegionRadius,
                                   kBlack);
        return true;
    });
}

std::shared_ptr<Image> MenuIcon::displayIcon(bool forward) {
    return templateImage([forward](Canvas& canvas, const Rect& bounds) {
        // The 2 is the outer margin of one unit at each end: (22 - 1.5 - 2) / 2 gives panels 9.25
        // wide.
        const double panelWidth = (bounds.width() - kPanelGap - 2) * 0.5;
        const double panelHeight = bounds.height() - 2;
        // Absolute places: the bounds always start at (0, 0).
        const Rect left(1, 1, panelWidth, panelHeight);
        // Begins at 9.25 + 1 + 1.5 = 11.75 and ends at 21, leaving the same margin as on the left.
        const Rect right(panelWidth + 1 + kPanelGap, 1, panelWidth, panelHeight);
        const Color outline = kBlack.withAlpha(kOutlineAlpha);
        canvas.strokeRoundedRect(left, kPanelRadius, kPanelRadius, outline, kLineWidth);
        canvas.strokeRoundedRect(right, kPanelRadius, kPanelRadius, outline, kLineWidth);
        canvas.fillRoundedRect(inset(forward ? right : left, kFillInset), kPanelFillRadius,
                               kPanelFillRadius, kBlack);
        return true;
    });
}

}  // namespace kestro
