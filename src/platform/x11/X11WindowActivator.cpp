#include "platform/x11/X11WindowActivator.h"

#include <xcb/xcb_ewmh.h>

#include <algorithm>

#include "platform/x11/X11EventPump.h"
#include "platform/x11/XConnection.h"

namespace kestro {

namespace {
// How long a window may take to be managed before the request is dropped.
constexpr auto kWaitForManager = std::chrono::seconds(5);
}  // namespace

X11WindowActivator::X11WindowActivator(XConnection& x, X11EventPump& events) : x_(x) {
    events.addListener([this](const xcb_generic_event_t& event) {
        if (pending_ == XCB_NONE || (event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window != x_.root() || (e.atom != x_.ewmh()->_NET_CLIENT_LIST &&
                                      e.atom != x_.ewmh()->_NET_CLIENT_LIST_STACKING))
            return false;
        if (std::chrono::steady_clock::now() > deadline_) {
            pending_ = XCB_NONE;
        } else if (managed(pending_)) {
            send(pending_);
            pending_ = XCB_NONE;
        }
        return false;
    });
}

bool X11WindowActivator::managed(xcb_window_t window) {
    const auto clients = x_.clientListStacking();
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

void X11WindowActivator::activate(xcb_window_t window) {
    if (window == XCB_NONE) return;
    if (managed(window)) {
        pending_ = XCB_NONE;
        send(window);
        return;
    }
    pending_ = window;
    deadline_ = std::chrono::steady_clock::now() + kWaitForManager;
}

void X11WindowActivator::send(xcb_window_t window) {
    const xcb_window_t active = x_.activeWindow().value_or(XCB_NONE);
    // The current time, as a pager without a timestamp of its own sends it: the window manager
    // takes the moment it handles the request.
    xcb_ewmh_request_change_active_window(x_.ewmh(), x_.screenNumber(), window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          active);
    x_.flush();
}

}  // namespace kestro
