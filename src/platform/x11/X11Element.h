#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/Accessibility.h"

namespace kestro {

// An element of the window-access tree on X11. A window element is a managed client (the window
// carrying WM_STATE); a decoration element is a window of the window manager's frame around it
// (the title bar, a border), whose parent is that client.
class X11Element : public AXElementHandle {
public:
    enum class Kind { systemWide, application, window, decoration };

    static AXElement systemWide() { return std::make_shared<X11Element>(Kind::systemWide); }
    static AXElement application(int32_t pid) {
        auto e = std::make_shared<X11Element>(Kind::application);
        e->pid = pid;
        return e;
    }
    static AXElement window(xcb_window_t client) {
        auto e = std::make_shared<X11Element>(Kind::window);
        e->client = client;
        return e;
    }
    static AXElement decoration(xcb_window_t frameWindow, xcb_window_t client) {
        auto e = std::make_shared<X11Element>(Kind::decoration);
        e->frameWindow = frameWindow;
        e->client = client;
        return e;
    }

    explicit X11Element(Kind k) : kind(k) {}

    Kind kind;
    int32_t pid = 0;                      // application
    xcb_window_t client = XCB_NONE;       // window, decoration
    xcb_window_t frameWindow = XCB_NONE;  // decoration
};

}  // namespace kestro
