/*
 * Decides for each native XCB event whether Qt gets to see it. Errors are settled first and never
 * reach the listeners; other events go to the listeners in the order they were added until one
 * consumes the event. What is left is checked against the hidden parent window, whose substructure
 * events stop here.
 */
#include "platform/linux/X11EventFilter.h"

#include <QByteArray>
#include <QCoreApplication>

namespace kestro {

namespace {

constexpr uint8_t kBadWindow = 3;
constexpr uint8_t kBadMatch = 8;
constexpr uint8_t kBadDrawable = 9;

// Substructure notices name the parent in `event` and the child in `window`.
template <class E>
bool fromSubstructureOf(const xcb_generic_event_t& ev, xcb_window_t parent) {
    const auto& e = reinterpret_cast<const E&>(ev);
    // The two are equal when a window reports on itself; such an event is not about a child and is
    // left to Qt.
    return e.event == parent && e.window != parent;
}

}  // namespace

X11EventFilter::X11EventFilter() {
    // The application object must exist before this one is constructed.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11EventFilter::~X11EventFilter() {
    // The application may already be gone at shutdown, and then there is nothing to unregister
    // from.
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void X11EventFilter::addListener(Listener listener) {
    listeners_.push_back(std::move(listener));
}

bool X11EventFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto& event = *static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events made with SendEvent: 0x93 is a sent MapNotify, whose type is 0x13.
    const uint8_t type = event.response_type & 0x7f;
    if (type == 0) {
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        return error.error_code == kBadWindow || error.error_code == kBadMatch ||
               error.error_code == kBadDrawable;
    }
    bool consumed = false;
    // Listeners may add listeners: iterate by index over the ones present now.
    for (size_t i = 0, n = listeners_.size(); i < n && !consumed; ++i)
        consumed = listeners_[i](event);
    if (consumed || hiddenSubstructureParent_ == XCB_NONE) return consumed;
    const xcb_window_t parent = hiddenSubstructureParent_;
    switch (type) {
        case XCB_CREATE_NOTIFY:
            // CreateNotify has no event field; it names the parent directly.
            return reinterpret_cast<const xcb_create_notify_event_t&>(event).parent == parent;
        case XCB_DESTROY_NOTIFY:
            return fromSubstructureOf<xcb_destroy_notify_event_t>(event, parent);
        case XCB_UNMAP_NOTIFY:
            return fromSubstructureOf<xcb_unmap_notify_event_t>(event, parent);
        case XCB_MAP_NOTIFY:
            return fromSubstructureOf<xcb_map_notify_event_t>(event, parent);
        case XCB_REPARENT_NOTIFY:
            return fromSubstructureOf<xcb_reparent_notify_event_t>(event, parent);
        case XCB_CONFIGURE_NOTIFY:
            return fromSubstructureOf<xcb_configure_notify_event_t>(event, parent);
        case XCB_GRAVITY_NOTIFY:
            return fromSubstructureOf<xcb_gravity_notify_event_t>(event, parent);
        case XCB_CIRCULATE_NOTIFY:
            return fromSubstructureOf<xcb_circulate_notify_event_t>(event, parent);
        default:
            return false;
    }
}

}  // namespace kestro
