#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/EventMonitors.h"

namespace kestro {

// Mouse monitors on X11: XInput 2 raw button and motion events of all master pointers, selected on
// the root window of Qt's own connection. Nothing is grabbed and nothing is consumed; motion only
// becomes an event for the app while the left button is held. Events with the pointer in one of
// this program's windows go to the local monitors, all others to the global ones.
class XInputMouseMonitors : public EventMonitors, public QAbstractNativeEventFilter {
public:
    XInputMouseMonitors() = default;
    ~XInputMouseMonitors() override;

    std::optional<MonitorToken> addGlobalMonitor(
        uint64_t mask, std::function<void(const MouseEvent&)> handler) override;
    std::optional<MonitorToken> addLocalMonitor(
        uint64_t mask, std::function<MouseEvent(const MouseEvent&)> handler) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Monitor {
        MonitorToken token;
        uint64_t mask;
        std::function<void(const MouseEvent&)> global;
        std::function<MouseEvent(const MouseEvent&)> local;
    };

    bool ensureSelected();
    static bool pointerOverOwnWindow();
    void deliver(MouseEventType type);

    std::vector<std::unique_ptr<Monitor>> monitors_;  // stable while a handler adds one
    MonitorToken nextToken_ = 1;
    bool selected_ = false;
    bool filterInstalled_ = false;
    uint8_t xinputOpcode_ = 0;
    bool leftButtonDown_ = false;
};

}  // namespace kestro
