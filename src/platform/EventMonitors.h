#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestro {

enum class MouseEventType { leftMouseDown, leftMouseUp, leftMouseDragged, other };

// Event-type bits of a monitor mask.
inline constexpr uint64_t kLeftMouseDownMask = 1u << 1;
inline constexpr uint64_t kLeftMouseUpMask = 1u << 2;
inline constexpr uint64_t kLeftMouseDraggedMask = 1u << 6;

// The mask bit that selects events of a type; none for `other`.
constexpr uint64_t maskBit(MouseEventType type) {
    switch (type) {
        case MouseEventType::leftMouseDown:
            return kLeftMouseDownMask;
        case MouseEventType::leftMouseUp:
            return kLeftMouseUpMask;
        case MouseEventType::leftMouseDragged:
            return kLeftMouseDraggedMask;
        case MouseEventType::other:
            break;
    }
    return 0;
}

struct MouseEvent {
    MouseEventType type = MouseEventType::other;
};

using MonitorToken = uint64_t;

// Passive watchers of the mouse: they see events, never consume or change them.
class EventMonitors {
public:
    virtual ~EventMonitors() = default;
    // Events that go to other applications.
    virtual std::optional<MonitorToken> addGlobalMonitor(
        uint64_t mask, std::function<void(const MouseEvent&)> handler) = 0;
    // Events that go to this program's own windows; the handler returns the event to deliver.
    virtual std::optional<MonitorToken> addLocalMonitor(
        uint64_t mask, std::function<MouseEvent(const MouseEvent&)> handler) = 0;
    // The name of the desktop's window manager while it handles windows dragged against the
    // screen's edges itself (its own edge tiling is on): drags are then left to it and the
    // monitors see none. None where drags are this program's.
    virtual std::optional<std::string> desktopDragOwner() const { return std::nullopt; }
};

}  // namespace kestro
