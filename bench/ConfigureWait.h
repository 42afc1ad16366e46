#pragma once

// Watching a window's frame from outside: the benchmarks time a command until the window
// manager has put the frame where it belongs.

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "X11Rig.h"

namespace kestro::bench {

template <class T>
std::unique_ptr<T, decltype(&std::free)> own(T* p) {
    return {p, &std::free};
}

// The child of the root that holds `window`: its frame, once a window manager has one around it.
inline xcb_window_t topLevel(xcb_connection_t* c, xcb_window_t window) {
    for (;;) {
        auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == tree->root) return window;
        window = tree->parent;
    }
}

// Waits for a ConfigureNotify of `frameWindow` whose geometry, border included, is `want`.
inline bool waitForConfigure(xcb_connection_t* c, xcb_window_t frameWindow,
                             const x11test::Frame& want,
                             std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        while (auto* e = xcb_poll_for_event(c)) {
            bool hit = false;
            if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                const int b = ce->border_width;
                hit = ce->window == frameWindow && ce->x == want.x && ce->y == want.y &&
                      ce->width + 2 * b == want.width && ce->height + 2 * b == want.height;
            }
            std::free(e);
            if (hit) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
}

}  // namespace kestro::bench
