/*
 * Pure arithmetic on work areas, with no X requests. currentArea picks one desktop's rectangle
 * from the raw list, insetsOf turns it into distances from the screen edges, unexplained drops
 * those the struts account for, and narrowed applies the rest to one monitor. Distances stay
 * relative to the whole screen throughout.
 */
#include "platform/x11/X11WorkArea.h"

#include <algorithm>

namespace kestro::X11WorkArea {

std::optional<Insets> insetsOf(const XRect& area, int64_t width, int64_t height) {
    // Widened to 64 bits so that x + w cannot overflow. On a 1920 x 1080 screen, the area 0,27
    // 1920x1013 gives the insets 0, 0, 27, 40.
    const int64_t x = area.x, y = area.y, w = area.width, h = area.height;
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height) return std::nullopt;
    return Insets{x, width - (x + w), y, height - (y + h)};
}

Insets unexplained(const Insets& workArea, const Insets& struts) {
    Insets out{};
    // The full inset is kept, not the difference: 60 against a strut of 27 gives 60, since
    // narrowed measures from the screen edge.
    for (size_t i = 0; i < out.size(); ++i) out[i] = workArea[i] > struts[i] ? workArea[i] : 0;
    return out;
}

XRect narrowed(const XRect& monitor, const XRect& visible, const Insets& reserved, int64_t width,
               int64_t height) {
    const int64_t mx = monitor.x, my = monitor.y, mw = monitor.width, mh = monitor.height;
    int64_t left = visible.x, top = visible.y;
    int64_t right = int64_t{visible.x} + visible.width;
    int64_t bottom = int64_t{visible.y} + visible.height;
    // As a strut without a range: it counts for the monitor its inner edge falls on.
    if (reserved[0] > 0 && mx < reserved[0] && reserved[0] <= mx + mw)
        left = std::max(left, reserved[0]);
    // With width 3840 and 40 reserved, the inner edge is 3800: a monitor spanning 0 to 1920 is
    // untouched, one spanning 1920 to 3840 ends at 3800.
    if (reserved[1] > 0 && mx <= width - reserved[1] && width - reserved[1] < mx + mw)
        right = std::min(right, width - reserved[1]);
    if (reserved[2] > 0 && my < reserved[2] && reserved[2] <= my + mh)
        top = std::max(top, reserved[2]);
    if (reserved[3] > 0 && my <= height - reserved[3] && height - reserved[3] < my + mh)
        bottom = std::min(bottom, height - reserved[3]);
    if (right <= left || bottom <= top) return visible;
    return XRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                 static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

std::optional<XRect> currentArea(const std::vector<uint32_t>& workAreas, uint32_t current) {
    const size_t at = size_t{current} * 4;
    if (workAreas.size() < at + 4) {
        // Some managers list one area for all desktops.
        if (workAreas.size() < 4) return std::nullopt;
        return currentArea(workAreas, 0);
    }
    auto value = [&](size_t i) {
        // Clamped because a larger value would turn negative in the cast.
        return static_cast<int32_t>(std::min<uint32_t>(workAreas[at + i], 0x7fffffff));
    };
    return XRect{value(0), value(1), value(2), value(3)};
}

}  // namespace kestro::X11WorkArea
