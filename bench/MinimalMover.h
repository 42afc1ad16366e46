/*
 * Moves the active window when a grabbed key is pressed, over an X connection of its own. The
 * constructor looks up the atoms, grab() ties a key to a target frame, and start() hands the
 * connection to a thread that waits for key presses. Each matching press reads the active window
 * and its frame extents, then sends one message to the root window for the window manager to act
 * on. Make every grab() call before start(), because the thread reads the target map without a
 * lock.
 */
#pragma once

// The smallest thing that does a shortcut's job, in process: a key grab, the active window, one
// move message. What kestro's latency is held against.

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ConfigureWait.h"
#include "X11Rig.h"

namespace kestro::bench {

class MinimalMover {
public:
    explicit MinimalMover(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        active_ = intern("_NET_ACTIVE_WINDOW");
        extents_ = intern("_NET_FRAME_EXTENTS");
        moveresize_ = intern("_NET_MOVERESIZE_WINDOW");
    }
    ~MinimalMover() {
        stop_ = true;
        // The thread uses the connection, so it must end before the disconnect. It sees the stop
        // flag after at most one 50 ms poll when idle; without start() there is nothing to join.
        if (thread_.joinable()) thread_.join();
        xcb_disconnect(c_);
    }
    MinimalMover(const MinimalMover&) = delete;
    MinimalMover& operator=(const MinimalMover&) = delete;

    bool grab(xcb_keycode_t key, uint16_t modifiers, const x11test::Frame& target) {
        auto err = own(
            xcb_request_check(c_, xcb_grab_key_checked(c_, 1, root_, modifiers, key,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        // Keyed by keycode alone: grabbing the same key again with other modifiers replaces its
        // target.
        targets_[key] = target;
        return !err;
    }

    void start() {
        thread_ = std::thread([this] { run(); });
    }

private:
    xcb_atom_t intern(const char* name) {
        auto r = own(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : XCB_NONE;
    }

    std::vector<uint32_t> cardinals(xcb_window_t w, xcb_atom_t a) {
        auto r = own(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr));
        if (!r || r->format != 32) return {};
        auto* d = static_cast<uint32_t*>(xcb_get_property_value(r.get()));
        return {d, d + xcb_get_property_value_length(r.get()) / 4};
    }

    void run() {
        while (!stop_) {
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&p, 1, 50);
            // Drains the queue completely, since waiting for replies in move() can queue events
            // that poll() would no longer report.
            while (auto* e = xcb_poll_for_event(c_)) {
                if ((e->response_type & 0x7f) == XCB_KEY_PRESS) {
                    auto it = targets_.find(reinterpret_cast<xcb_key_press_event_t*>(e)->detail);
                    if (it != targets_.end()) move(it->second);
                }
                std::free(e);
            }
        }
    }

    void move(const x11test::Frame& t) {
        auto active = cardinals(root_, active_);
        if (active.empty() || !active[0]) return;
        auto ext = cardinals(active[0], extents_);
        int l = 0, r = 0, top = 0, b = 0;
        if (ext.size() == 4) l = int(ext[0]), r = int(ext[1]), top = int(ext[2]), b = int(ext[3]);
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = active[0];
        ev.type = moveresize_;
        // Gravity 1 (north-west), bits 8 to 11 marking x, y, width and height as present, and
        // source 2 (pager): 0x2F01.
        ev.data.data32[0] = 1 | 0xF00 | (2 << 12);
        ev.data.data32[1] = uint32_t(t.x);
        ev.data.data32[2] = uint32_t(t.y);
        // The target includes the decorations but the message sizes the client: 720 wide with
        // 1-pixel side borders sends 718.
        ev.data.data32[3] = uint32_t(t.width - l - r);
        ev.data.data32[4] = uint32_t(t.height - top - b);
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t active_, extents_, moveresize_;
    std::map<xcb_keycode_t, x11test::Frame> targets_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kestro::bench
