#pragma once

#include <xcb/xcb.h>

#include <chrono>

namespace kestro {

class XConnection;
class X11EventPump;

// Gives one of Kestro's own windows the keyboard when the user asked for it (the tray menu, a
// command, a second launch). The toolkit asks the window manager itself, but with the time of
// the last input it saw: a menu a panel draws over D-Bus, or a request on the socket, gave it
// none, and window managers that keep new windows from taking the focus (marco, metacity) then
// leave the window in the background. Asked as a pager asks, on the user's behalf, the window
// manager lets it through. A window not managed yet is activated once it is.
class X11WindowActivator {
public:
    X11WindowActivator(XConnection& x, X11EventPump& events);

    void activate(xcb_window_t window);

private:
    bool managed(xcb_window_t window);
    void send(xcb_window_t window);

    XConnection& x_;
    xcb_window_t pending_ = XCB_NONE;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace kestro
