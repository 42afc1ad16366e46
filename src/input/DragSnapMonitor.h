#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "layout/LayoutAction.h"
#include "platform/EventMonitors.h"
#include "platform/Rect.h"
#include "platform/Screens.h"

namespace kestro {

class Platform;

// Snaps a window dragged by its title bar into a corner or against an edge of a screen: while the
// button is held the target region is previewed, on release the window manager lays it out.
// It only watches the mouse; no event is consumed or changed.
class DragSnapMonitor {
public:
    // Corner zones are squares of this size; edge zones strips of the other.
    static constexpr double kCornerSize = 70;
    static constexpr double kEdgeSize = 6;
    // The band that counts as a title bar, around a window's top edge.
    static constexpr double kBandAbove = 4;
    static constexpr double kBandBelow = 40;
    static constexpr double kBandSides = 2;
    static constexpr uint64_t kEventMask =
        kLeftMouseDownMask | kLeftMouseUpMask | kLeftMouseDraggedMask;

    struct Target {
        LayoutAction action;
        Screen screen;
    };

    static DragSnapMonitor& shared();

    // Installs the global and local mouse monitors, once.
    void start();

    void handle(const MouseEvent& event);
    // The region and screen a point (bottom-left-origin space) designates, if any.
    std::optional<Target> snapTarget(Point at) const;
    // Whether a press at this point is on the title-bar band of a window that may be moved.
    bool isWindowTitleBar(Point at) const;

    bool tracking() const { return tracking_; }
    std::optional<LayoutAction> pendingAction() const { return pendingAction_; }
    std::optional<Screen> pendingScreen() const { return pendingScreen_; }

private:
    friend class Platform;
    DragSnapMonitor() = default;

    void clearPending();

    std::vector<MonitorToken> monitors_;
    bool tracking_ = false;
    std::optional<LayoutAction> pendingAction_;
    std::optional<Screen> pendingScreen_;
    // The monitors' handlers hold this weakly, so they go quiet once the monitor is gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace kestro
