#pragma once

// The desktop the shortcut benchmarks run on, Xvfb 1440x900 with openbox, a 25-pixel dock at the
// top and a 70-pixel one at the bottom, and kestro; and the time a shortcut takes there.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ConfigureWait.h"
#include "ExpectedGeometry.h"
#include "Shortcuts.h"
#include "X11Rig.h"

namespace kestro::bench {

constexpr int kWidth = 1440, kHeight = 900, kTop = 25, kBottom = 70;
const x11test::Frame kWorkArea{0, kTop, kWidth, kHeight - kTop - kBottom};

// Starts the server, openbox, the docks and kestro; says on stderr what failed.
inline bool startDockedDesktop(x11test::X11Rig& rig) {
    if (rig.startServer() && rig.startWindowManager(x11test::WindowManagerKind::openbox) &&
        rig.addDocks(kTop, kBottom) && rig.startKestro())
        return true;
    std::fprintf(stderr, "setup failed: %s\n", rig.error().c_str());
    return false;
}

// An xlogo to lay out; XCB_NONE, said on stderr, when it did not come up.
inline xcb_window_t startXlogo(x11test::X11Rig& rig) {
    const xcb_window_t window = rig.startClient({"xlogo"}, "xlogo");
    if (!window) std::fprintf(stderr, "no client: %s\n", rig.error().c_str());
    return window;
}

// Alternates two halves so every press changes the geometry, and times each press until the
// frame window reports the region, in milliseconds. Failed presses are reported, counted in
// `failed` when given, and not timed.
inline std::vector<double> timePresses(x11test::X11Rig& rig, xcb_window_t client, int presses,
                                       int* failed = nullptr) {
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    // A connection of its own: the rig's drains its events while it presses keys.
    xcb_connection_t* c = xcb_connect(rig.display().c_str(), nullptr);
    xcb_window_t frameWindow = topLevel(c, client);
    uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, frameWindow, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::vector<double> ms;
    const char* regions[] = {"leftHalf", "rightHalf"};
    for (int i = 0; i < presses; ++i) {
        const x11test::Shortcut& s = x11test::shortcut(regions[i % 2]);
        const x11test::Frame want = x11test::expectedRegion(s.action, kWorkArea, kHeight);
        while (auto* e = xcb_poll_for_event(c)) std::free(e);
        auto start = Clock::now();
        rig.press(s.keysym, s.modifiers);
        if (!waitForConfigure(c, frameWindow, want, start + 2s)) {
            auto now = rig.visibleFrame(client);
            std::fprintf(stderr,
                         "press %d (%s): no ConfigureNotify with the region; frame %d,%d %dx%d\n",
                         i, s.action.c_str(), now ? now->x : -1, now ? now->y : -1,
                         now ? now->width : -1, now ? now->height : -1);
            if (failed) ++*failed;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Let the delayed second write of this command pass before the next press.
        std::this_thread::sleep_for(100ms);
    }
    xcb_disconnect(c);
    return ms;
}

}  // namespace kestro::bench
