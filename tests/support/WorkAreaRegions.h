#pragma once

#include <cmath>
#include <string>

namespace kestro::testsupport {

// A rectangle with its origin top-left, y downwards, as compositors report frames.
struct RegionFrame {
    int x = 0, y = 0, width = 0, height = 0;
};

// A layout command's region of a work area, worked out here from the published formulas, apart
// from the program's code (halves round the same way). Width and height zero for a command
// without a region of its own.
inline RegionFrame expectedRegion(const std::string& region, int X, int Y, int w, int h) {
    const double W = w, H = h;
    const int hw = int(std::round(W * 0.5)), hh = int(std::round(H * 0.5));
    const int t = int(std::round(W / 3));
    if (region == "left-half") return {X, Y, hw, h};
    if (region == "right-half") return {X + w - hw, Y, hw, h};
    if (region == "top-half") return {X, Y, w, hh};
    if (region == "bottom-half") return {X, Y + h - hh, w, hh};
    if (region == "top-left") return {X, Y, hw, hh};
    if (region == "top-right") return {X + w - hw, Y, hw, hh};
    if (region == "bottom-left") return {X, Y + h - hh, hw, hh};
    if (region == "bottom-right") return {X + w - hw, Y + h - hh, hw, hh};
    if (region == "left-third") return {X, Y, t, h};
    if (region == "center-third") return {X + t, Y, w - 2 * t, h};
    if (region == "right-third") return {X + w - t, Y, t, h};
    if (region == "left-two-thirds") return {X, Y, w - t, h};
    if (region == "right-two-thirds") return {X + t, Y, w - t, h};
    if (region == "maximize") return {X, Y, w, h};
    if (region == "center") {
        const int cw = int(std::round(W * 0.66)), ch = int(std::round(H * 0.78));
        // Bottom-up centring rounded, then turned top-down.
        const double bottom = (H - ch) * 0.5;
        return {int(std::round(X + (W - cw) * 0.5)), int(std::round(Y + H - bottom - ch)), cw, ch};
    }
    return {};
}

// The commands with a region of their own.
inline constexpr const char* kRegionCommands[] = {
    "left-half",   "right-half",      "top-half",         "bottom-half", "top-left",
    "top-right",   "bottom-left",     "bottom-right",     "left-third",  "center-third",
    "right-third", "left-two-thirds", "right-two-thirds", "maximize",    "center",
};

}  // namespace kestro::testsupport
