#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace kestro {

// Reads the backend's own X connection on the main thread and hands each event to the services
// that asked. The connection is read where its events are handled: a key press reaches the
// shortcut and a reply reaches the command that waits for it with no other thread woken in
// between, which is most of what a shortcut costs beside the window manager's own work.
// Errors about windows that vanished are expected (a window can close between two requests) and
// end nothing.
class X11EventPump {
public:
    using Listener = std::function<void(const xcb_generic_event_t& event)>;

    explicit X11EventPump(xcb_connection_t* connection);
    ~X11EventPump();
    X11EventPump(const X11EventPump&) = delete;
    X11EventPump& operator=(const X11EventPump&) = delete;

    void addListener(Listener listener);
    // Hands out every event the connection has, read or still in the socket.
    void drain();

private:
    // Only what the connection has read already: no system call.
    void drainQueued();
    void dispatch(const xcb_generic_event_t& event);

    xcb_connection_t* connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Listener> listeners_;
    bool draining_ = false;
};

}  // namespace kestro
