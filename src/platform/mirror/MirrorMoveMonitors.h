#pragma once

#include <functional>
#include <map>

#include "platform/EventMonitors.h"
#include "platform/mirror/MirrorLink.h"

namespace kestro {

// The mouse as a Wayland compositor lets Kestro see it: the user's interactive moves of windows,
// reported by the compositor's side. The start of a move is a press of the left button, each step a
// drag, the end a release; a press that moves nothing is not seen, and there is nothing else to see
// on Wayland.
class MirrorMoveMonitors : public EventMonitors {
public:
    std::optional<MonitorToken> addGlobalMonitor(
        uint64_t mask, std::function<void(const MouseEvent&)> handler) override;
    // Kestro's own windows are moved by the compositor like any other: their moves come to the
    // global monitors, so local ones never fire.
    std::optional<MonitorToken> addLocalMonitor(
        uint64_t mask, std::function<MouseEvent(const MouseEvent&)> handler) override;

    void deliver(MouseEventType type);
    // A move's start as a press of the left button, each step as a drag, its end as a release.
    void deliver(MovePhase phase);
    bool watching() const { return !monitors_.empty(); }

private:
    struct Monitor {
        uint64_t mask;
        std::function<void(const MouseEvent&)> handler;
    };
    std::map<MonitorToken, Monitor> monitors_;
    MonitorToken next_ = 1;
};

}  // namespace kestro
