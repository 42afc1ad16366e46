#pragma once

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <vector>

namespace kestro {

// Sees every event of Qt's XCB connection on the main thread before Qt does and hands it to the
// services that asked. Errors about windows that vanished are expected (a window can close
// between two requests) and are dropped here so they neither reach Qt nor end anything.
class X11EventFilter : public QAbstractNativeEventFilter {
public:
    // Returns true when the event is consumed and Qt must not see it.
    using Listener = std::function<bool(const xcb_generic_event_t& event)>;

    X11EventFilter();
    ~X11EventFilter() override;
    X11EventFilter(const X11EventFilter&) = delete;
    X11EventFilter& operator=(const X11EventFilter&) = delete;

    void addListener(Listener listener);
    // Substructure events on this window were selected by us, not by Qt: keep them from Qt.
    void hideSubstructureEventsOf(xcb_window_t window) { hiddenSubstructureParent_ = window; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::vector<Listener> listeners_;
    xcb_window_t hiddenSubstructureParent_ = XCB_NONE;
};

}  // namespace kestro
