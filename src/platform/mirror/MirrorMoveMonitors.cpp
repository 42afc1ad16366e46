/*
 * Keeps the global mouse handlers and calls them with button events made from the user's window
 * moves. Each handler gets only the event types its mask holds.
 */
#include "platform/mirror/MirrorMoveMonitors.h"

namespace kestro {

std::optional<MonitorToken> MirrorMoveMonitors::addGlobalMonitor(
    uint64_t mask, std::function<void(const MouseEvent&)> handler) {
    const MonitorToken token = next_++;
    monitors_[token] = {mask, std::move(handler)};
    return token;
}

// Nothing is stored, so watching() stays as it was. The token still comes from the shared counter
// and differs from every global one.
std::optional<MonitorToken> MirrorMoveMonitors::addLocalMonitor(
    uint64_t mask, std::function<MouseEvent(const MouseEvent&)> handler) {
    (void)mask;
    (void)handler;
    return next_++;
}

void MirrorMoveMonitors::deliver(MouseEventType type) {
    const MouseEvent event{type};
    // A handler may add a monitor: work on a copy.
    auto monitors = monitors_;
    // A monitor added by a handler during this loop gets its first event at the next delivery.
    for (const auto& [token, m] : monitors)
        if (m.mask & maskBit(type)) m.handler(event);
}

void MirrorMoveMonitors::deliver(MovePhase phase) {
    switch (phase) {
        case MovePhase::started:
            deliver(MouseEventType::leftMouseDown);
            return;
        case MovePhase::stepped:
            deliver(MouseEventType::leftMouseDragged);
            return;
        case MovePhase::finished:
            deliver(MouseEventType::leftMouseUp);
            return;
    }
}

}  // namespace kestro
