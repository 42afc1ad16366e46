#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kestro {

struct XFree {
    void operator()(void* p) const { std::free(p); }
};

// An XCB reply that frees itself.
template <class T>
using XReply = std::unique_ptr<T, XFree>;

// Waits for a reply. An error (mostly a window that vanished in between) is swallowed and gives
// null, so it never lands in the event queue.
template <class T, class Cookie, class Fn>
XReply<T> fetchReply(xcb_connection_t* c, Fn fn, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    XReply<T> reply(fn(c, cookie, &error));
    std::free(error);
    return reply;
}

}  // namespace kestro
