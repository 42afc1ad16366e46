#pragma once

// Kestro against the minimal mover on one desktop, taking turns on the same window, and what
// each of kestro's commands costs in X requests, read from its traced log.

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ConfigureWait.h"
#include "ExpectedGeometry.h"
#include "MinimalMover.h"
#include "Shortcuts.h"
#include "X11Rig.h"

namespace kestro::bench {

struct Latencies {
    std::vector<double> kestro, mover;
    int failed = 0;
};

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The mover's keys: Control+Shift+F9 and F10, which no window manager of the rig binds.
constexpr uint16_t kMoverModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

// Grabs the mover's keys for the left and right halves of `workArea` and starts it.
inline bool startMover(x11test::X11Rig& rig, MinimalMover& mover, const x11test::Frame& workArea,
                       int screenHeight) {
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(rig.connection());
    bool ok = true;
    for (auto [keysym, region] : {std::pair{XK_F9, "leftHalf"}, std::pair{XK_F10, "rightHalf"}}) {
        xcb_keycode_t* code = xcb_key_symbols_get_keycode(syms, keysym);
        ok = ok && code &&
             mover.grab(code[0], kMoverModifiers,
                        x11test::expectedRegion(region, workArea, screenHeight));
        std::free(code);
    }
    xcb_key_symbols_free(syms);
    if (ok) mover.start();
    return ok;
}

// Rounds of four presses, kestro left, mover right, mover left, kestro right, so that every press
// moves the window and each does both halves; each is timed from the XTest press to the frame's
// ConfigureNotify with the region.
inline Latencies timeSideBySide(x11test::X11Rig& rig, xcb_window_t client,
                                const x11test::Frame& workArea, int screenHeight, int rounds) {
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    xcb_connection_t* c = xcb_connect(rig.display().c_str(), nullptr);
    const xcb_window_t frameWindow = topLevel(c, client);
    uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, frameWindow, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    struct Press {
        bool kestro;
        const char* region;
    };
    const Press order[] = {
        {true, "leftHalf"}, {false, "rightHalf"}, {false, "leftHalf"}, {true, "rightHalf"}};
    Latencies out;
    for (int i = 0; i < rounds * 4; ++i) {
        const Press& p = order[i % 4];
        const x11test::Frame want = x11test::expectedRegion(p.region, workArea, screenHeight);
        while (auto* e = xcb_poll_for_event(c)) std::free(e);
        const auto start = Clock::now();
        if (p.kestro) {
            const x11test::Shortcut& s = x11test::shortcut(p.region);
            rig.press(s.keysym, s.modifiers);
        } else {
            rig.press(std::string(p.region) == "leftHalf" ? XK_F9 : XK_F10, kMoverModifiers);
        }
        if (!waitForConfigure(c, frameWindow, want, start + 2s)) {
            ++out.failed;
            std::this_thread::sleep_for(300ms);
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        (p.kestro ? out.kestro : out.mover).push_back(ms);
        // Kestro's delayed second write of the same frame passes before the next press.
        std::this_thread::sleep_for(100ms);
    }
    xcb_disconnect(c);
    return out;
}

// Requests on kestro's connection per shortcut, from its traced log (KESTRO_TRACE=1): from the
// press to the move message, and for the whole command with its delayed second write. The
// trace's own markers are not counted.
struct RequestCounts {
    std::vector<long> toMove, whole;
};

inline RequestCounts requestCounts(const std::string& log) {
    static const std::regex press(R"(hot key \d+ pressed at request (\d+))");
    static const std::regex frame(R"(Kestro: frame .* at request (\d+))");
    RequestCounts out;
    long pressedAt = -1, lastFrame = -1;
    int frames = 0;
    auto close = [&] {
        if (pressedAt >= 0 && frames > 0) out.whole.push_back(lastFrame - pressedAt - frames);
    };
    size_t begin = 0;
    while (begin < log.size()) {
        size_t end = log.find('\n', begin);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(begin, end - begin);
        begin = end + 1;
        std::smatch m;
        if (std::regex_search(line, m, press)) {
            close();
            pressedAt = std::stol(m[1]);
            frames = 0;
        } else if (pressedAt >= 0 && std::regex_search(line, m, frame)) {
            lastFrame = std::stol(m[1]);
            if (frames++ == 0) out.toMove.push_back(lastFrame - pressedAt - 1);
        }
    }
    close();
    return out;
}

}  // namespace kestro::bench
