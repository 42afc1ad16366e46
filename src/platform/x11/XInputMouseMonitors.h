#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventMonitors.h"

namespace kestro {

// Mouse monitors on X11: XInput 2 raw button events of all master pointers, selected on the root
// window of Qt's own connection, and raw motion only while the left button is held, so that a
// pointer moved with no button down never wakes the program. Nothing is grabbed and nothing is
// consumed. "Left" is the logical button: raw events carry the physical one, which the pointer
// mapping (left-handed, say) turns into the button the user drags windows with. Events with the
// pointer in one of this program's windows go to the local monitors, all others to the global
// ones.
class XInputMouseMonitors : public EventMonitors, public QAbstractNativeEventFilter {
public:
    XInputMouseMonitors();
    ~XInputMouseMonitors() override;

    std::optional<MonitorToken> addGlobalMonitor(
        uint64_t mask, std::function<void(const MouseEvent&)> handler) override;
    std::optional<MonitorToken> addLocalMonitor(
        uint64_t mask, std::function<MouseEvent(const MouseEvent&)> handler) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Told of each press (true) and release of the logical left button before the monitors
    // are, for the backend's own use.
    void setButtonObserver(std::function<void(bool pressed)> observer) {
        buttonObserver_ = std::move(observer);
    }

    // Asked at each press of the left button: while it names a window manager, that manager
    // handles drags itself, and the drag that starts sends the monitors no motion (the press and
    // the release still go out: they end whatever the app tracked).
    void setDragOwner(std::function<std::optional<std::string>()> owner) {
        dragOwner_ = std::move(owner);
    }
    std::optional<std::string> desktopDragOwner() const override {
        return dragOwner_ ? dragOwner_() : std::nullopt;
    }

private:
    struct Monitor {
        MonitorToken token;
        uint64_t mask;
        std::function<void(const MouseEvent&)> global;
        std::function<MouseEvent(const MouseEvent&)> local;
    };

    bool ensureSelected();
    // Raw button events always, raw motion too with `motion`.
    void select(bool motion);
    void readPointerMapping();
    bool isLogicalLeft(uint32_t physicalButton) const;
    static bool pointerOverOwnWindow();
    void deliver(MouseEventType type);

    std::vector<std::unique_ptr<Monitor>> monitors_;  // stable while a handler adds one
    MonitorToken nextToken_ = 1;
    bool selected_ = false;
    bool filterInstalled_ = false;
    // KESTRO_TRACE: a line once each press and release has been handled, for tests to wait on.
    bool trace_ = false;
    uint8_t xinputOpcode_ = 0;
    // The logical button of each physical one, from the server's pointer mapping.
    std::vector<uint8_t> pointerMapping_;
    // The physical button held as the logical left one (0 when none): its release ends the drag
    // even if the mapping changed meanwhile.
    uint32_t leftButtonDown_ = 0;
    std::function<void(bool pressed)> buttonObserver_;
    std::function<std::optional<std::string>()> dragOwner_;
    bool dragElsewhere_ = false;
};

}  // namespace kestro
