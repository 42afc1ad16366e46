#pragma once

// The desktop the tray benchmarks run on, Xvfb with openbox, a tint2 tray and kestro, and input
// to it through XTest from a connection of the benchmark's own that also watches the root for
// windows coming and going.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "TrayPanel.h"
#include "X11Rig.h"

namespace kestro::bench {

// Starts the server, openbox, the panel and kestro and waits for kestro's icon in the tray;
// says on stderr what failed.
inline std::optional<x11test::Frame> startTrayDesktop(x11test::X11Rig& rig,
                                                      x11test::TrayPanel& panel) {
    if (!rig.startServer() || !rig.startWindowManager(x11test::WindowManagerKind::openbox)) {
        std::fprintf(stderr, "setup failed: %s\n", rig.error().c_str());
        return std::nullopt;
    }
    if (!panel.start() || !rig.startKestro()) {
        std::fprintf(stderr, "setup failed: %s %s\n", panel.error().c_str(), rig.error().c_str());
        return std::nullopt;
    }
    auto icon = panel.waitForIcon();
    if (!icon) std::fprintf(stderr, "the tray icon never appeared\n");
    return icon;
}

// XTest input on the root, and the root's map events, through a connection of the benchmark's own.
class RootInput {
public:
    explicit RootInput(xcb_connection_t* c)
        : c_(c),
          root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root),
          keys_(xcb_key_symbols_alloc(c)) {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
    ~RootInput() { xcb_key_symbols_free(keys_); }
    RootInput(const RootInput&) = delete;
    RootInput& operator=(const RootInput&) = delete;

    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    void moveTo(int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        xcb_flush(c_);
    }
    void click() {
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_flush(c_);
    }
    void key(xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keys_, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_flush(c_);
    }
    // Drops the events that came so far.
    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
    }

    // Moves the pointer away and back onto (x, y) before a click there and drops the events so
    // far: far enough apart that two clicks are not one double click, with the pointer away
    // meanwhile, as a hand would be: resting on the icon shows its tooltip.
    void comeBackTo(int x, int y) {
        moveTo(400, 300);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        moveTo(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        drain();
    }

    // The first window whose MapNotify `match` takes (returns), or XCB_NONE after `timeout`.
    template <typename Match>
    xcb_window_t waitForMap(std::chrono::milliseconds timeout, Match match) {
        return waitForEvent(timeout, [&](const xcb_generic_event_t& e) -> xcb_window_t {
            if ((e.response_type & 0x7f) != XCB_MAP_NOTIFY) return XCB_NONE;
            return match(reinterpret_cast<const xcb_map_notify_event_t&>(e));
        });
    }

    // The menu's window once mapped: an override-redirect window of a menu's height (the icon's
    // tooltip is one too, but a short one).
    xcb_window_t waitForMenu(std::chrono::milliseconds timeout) {
        return waitForMap(timeout, [&](const xcb_map_notify_event_t& m) -> xcb_window_t {
            if (!m.override_redirect) return XCB_NONE;
            auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, m.window), nullptr);
            const bool tall = g && g->height > 100;
            std::free(g);
            return tall ? m.window : XCB_NONE;
        });
    }

    // True once `window` is unmapped within `timeout`.
    bool waitForUnmap(xcb_window_t window, std::chrono::milliseconds timeout) {
        return waitForEvent(timeout, [&](const xcb_generic_event_t& e) -> xcb_window_t {
                   const bool hit =
                       (e.response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
                       reinterpret_cast<const xcb_unmap_notify_event_t&>(e).window == window;
                   return hit ? window : XCB_NONE;
               }) != XCB_NONE;
    }

private:
    template <typename Match>
    xcb_window_t waitForEvent(std::chrono::milliseconds timeout, Match match) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (!e) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const xcb_window_t hit = match(*e);
            std::free(e);
            if (hit) return hit;
        }
        return XCB_NONE;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_key_symbols_t* keys_;
};

}  // namespace kestro::bench
