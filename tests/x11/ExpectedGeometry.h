/*
 * Works out where a window should end up, either in a named region of a work area or after a move
 * between work areas. Frames come in as root coordinates, toBottomUp flips them, the arithmetic
 * runs in doubles with y growing upwards, and toRoot flips back and rounds to whole pixels. Both
 * flips need the same primaryHeight, or the result shifts vertically.
 */
#pragma once

#include <cmath>
#include <string>

#include "X11Rig.h"

namespace kestro::x11test {

// The regions worked out here from the published formulas, apart from the program's own code,
// in bottom-left-origin coordinates and then turned into X root coordinates.
struct Area {
    double x, y, width, height;
};

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
inline double roundAway(double v) {
    return std::round(v);
}

// With primaryHeight 1080, a frame at y 30 and height 1050 gets y 0, its bottom edge.
inline Area toBottomUp(const Frame& f, int primaryHeight) {
    return {double(f.x), double(primaryHeight - (f.y + f.height)), double(f.width),
            double(f.height)};
}

inline Frame toRoot(const Area& a, int primaryHeight) {
    return {int(roundAway(a.x)), int(roundAway(primaryHeight - (a.y + a.height))),
            int(roundAway(a.width)), int(roundAway(a.height))};
}

// `workArea` in root coordinates.
inline Frame expectedRegion(const std::string& region, const Frame& workArea, int primaryHeight) {
    const Area v = toBottomUp(workArea, primaryHeight);
    const double X = v.x, Y = v.y, W = v.width, H = v.height;
    // Opposite halves share the rounded size, so they may overlap: W 1365 gives hw 683, and
    // rightHalf starts at X + 682.
    const double hw = roundAway(W * 0.5), hh = roundAway(H * 0.5), t = roundAway(W / 3);
    // A region name that matches nothing below leaves this zero area, which toRoot turns into an
    // empty frame at y = primaryHeight.
    Area r{};
    if (region == "leftHalf") r = {X, Y, hw, H};
    if (region == "rightHalf") r = {X + W - hw, Y, hw, H};
    if (region == "topHalf") r = {X, Y + H - hh, W, hh};
    if (region == "bottomHalf") r = {X, Y, W, hh};
    if (region == "topLeft") r = {X, Y + H - hh, hw, hh};
    if (region == "topRight") r = {X + W - hw, Y + H - hh, hw, hh};
    if (region == "bottomLeft") r = {X, Y, hw, hh};
    if (region == "bottomRight") r = {X + W - hw, Y, hw, hh};
    if (region == "maximize") r = {X, Y, W, H};
    if (region == "center") {
        const double cw = roundAway(W * 0.66), ch = roundAway(H * 0.78);
        r = {X + (W - cw) * 0.5, Y + (H - ch) * 0.5, cw, ch};
    }
    if (region == "leftThird") r = {X, Y, t, H};
    // The middle column takes the rounding remainder: W 1000 gives 333, 334 and 333.
    if (region == "centerThird") r = {X + t, Y, W - (t + t), H};
    if (region == "rightThird") r = {X + W - t, Y, t, H};
    if (region == "leftTwoThirds") r = {X, Y, W - t, H};
    if (region == "rightTwoThirds") r = {X + t, Y, W - t, H};
    return toRoot(r, primaryHeight);
}

// A window moved from one work area to another keeps its place and size as fractions of it.
inline Frame expectedDisplayMove(const Frame& window, const Frame& from, const Frame& to,
                                 int primaryHeight) {
    const Area f = toBottomUp(window, primaryHeight);
    const Area s = toBottomUp(from, primaryHeight);
    const Area d = toBottomUp(to, primaryHeight);
    // The source work area must not be empty, as its size is the divisor. A window 480 into a
    // width of 1920 has rx 0.25, so it lands 320 into a width of 1280.
    const double rx = (f.x - s.x) / s.width, ry = (f.y - s.y) / s.height;
    const double sw = f.width / s.width, sh = f.height / s.height;
    return toRoot({d.x + d.width * rx, d.y + d.height * ry, d.width * sw, d.height * sh},
                  primaryHeight);
}

}  // namespace kestro::x11test
