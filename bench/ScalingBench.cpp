// Key press to final geometry with 10, 100 and 1,000 client windows open: what a command costs as
// the desktop fills up. Run by hand; it prints figures and checks nothing.
//
//   <build>/bench/kestro_scaling_bench [presses per level, default 100] [window counts...]
//
// The window counts default to 10, 100 and 1000.

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ConfigureWait.h"
#include "ExpectedGeometry.h"
#include "ProcessActivity.h"
#include "Shortcuts.h"
#include "X11Rig.h"

using namespace kestro::x11test;
using Clock = std::chrono::steady_clock;
using kestro::bench::own;
using kestro::bench::topLevel;
using kestro::bench::waitForConfigure;

namespace {

constexpr int kWidth = 1440, kHeight = 900, kTop = 25, kBottom = 70;
const Frame kWorkArea{0, kTop, kWidth, kHeight - kTop - kBottom};

// Alternates two halves so every press changes the geometry; times each press until the frame
// window reports the region. Failed presses are counted, not timed.
std::vector<double> measure(X11Rig& rig, xcb_window_t client, int presses, int& failed) {
    xcb_connection_t* c = xcb_connect(rig.display().c_str(), nullptr);
    xcb_window_t frameWindow = topLevel(c, client);
    uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, frameWindow, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::vector<double> ms;
    const char* regions[] = {"leftHalf", "rightHalf"};
    for (int i = 0; i < presses; ++i) {
        const Shortcut& s = shortcut(regions[i % 2]);
        const Frame want = expectedRegion(s.action, kWorkArea, kHeight);
        while (auto* e = xcb_poll_for_event(c)) std::free(e);
        auto start = Clock::now();
        rig.press(s.keysym, s.modifiers);
        if (!waitForConfigure(c, frameWindow, want, start + 2s)) {
            auto now = rig.visibleFrame(client);
            std::fprintf(stderr,
                         "press %d (%s): no ConfigureNotify with the region; frame %d,%d %dx%d\n",
                         i, s.action.c_str(), now ? now->x : -1, now ? now->y : -1,
                         now ? now->width : -1, now ? now->height : -1);
            ++failed;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Let the delayed second write of this command pass before the next press.
        std::this_thread::sleep_for(100ms);
    }
    xcb_disconnect(c);
    return ms;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// The rig reads at most 64 entries of a property; the list here runs to a thousand.
size_t clientCount(X11Rig& rig) {
    xcb_connection_t* c = rig.connection();
    auto r =
        own(xcb_get_property_reply(c,
                                   xcb_get_property(c, 0, rig.root(), rig.atom("_NET_CLIENT_LIST"),
                                                    XCB_ATOM_WINDOW, 0, 1 << 16),
                                   nullptr));
    return r ? size_t(xcb_get_property_value_length(r.get())) / 4 : 0;
}

// Plain managed windows of one more application, from a connection of their own.
class Filler {
public:
    explicit Filler(X11Rig& rig) : rig_(rig), c_(xcb_connect(rig.display().c_str(), nullptr)) {}
    ~Filler() { xcb_disconnect(c_); }

    // Opens windows until `count` of them exist; true once the window manager manages them all.
    bool growTo(size_t count) {
        const auto screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const size_t before = clientCount(rig_);
        const size_t adding = count > windows_.size() ? count - windows_.size() : 0;
        while (windows_.size() < count) {
            const xcb_window_t w = xcb_generate_id(c_);
            const uint32_t values[] = {screen->white_pixel};
            const int16_t x = int16_t(40 + (windows_.size() * 37) % 1100);
            const int16_t y = int16_t(60 + (windows_.size() * 53) % 600);
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, x, y, 120, 90, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                              values);
            xcb_icccm_set_wm_class(c_, w, sizeof("filler\0KestroFiller"), "filler\0KestroFiller");
            xcb_size_hints_t hints{};
            xcb_icccm_size_hints_set_position(&hints, 1, x, y);
            xcb_icccm_set_wm_normal_hints(c_, w, &hints);
            xcb_map_window(c_, w);
            windows_.push_back(w);
        }
        xcb_flush(c_);
        return waitUntil([&] { return clientCount(rig_) >= before + adding; }, 300s);
    }

private:
    X11Rig& rig_;
    xcb_connection_t* c_;
    std::vector<xcb_window_t> windows_;
};

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 100;
    std::vector<size_t> levels;
    for (int i = 2; i < argc; ++i) levels.push_back(size_t(std::atol(argv[i])));
    if (levels.empty()) levels = {10, 100, 1000};
    X11Rig rig;
    if (!rig.startServer() || !rig.startWindowManager(WindowManagerKind::openbox) ||
        !rig.addDocks(kTop, kBottom) || !rig.startKestro()) {
        std::fprintf(stderr, "setup failed: %s\n", rig.error().c_str());
        return 1;
    }
    xcb_window_t window = rig.startClient({"xlogo"}, "xlogo");
    if (!window) {
        std::fprintf(stderr, "no client: %s\n", rig.error().c_str());
        return 1;
    }
    const pid_t pid = rig.kestro().pid();
    std::printf(
        "Xvfb 1440x900, openbox, docks 25/70; xlogo laid out, the rest plain windows of "
        "another client; %d presses per level\n\n",
        presses);
    std::printf("%-9s %8s %8s %8s %8s %7s %12s\n", "windows", "median", "p90", "p99", "max",
                "failed", "kestro RSS");
    Filler filler(rig);
    for (size_t total : levels) {
        // The docks are not client windows; the laid-out xlogo is one of them.
        if (!filler.growTo(total - 1)) {
            std::fprintf(stderr, "the window manager did not manage %zu windows\n", total);
            return 1;
        }
        // A window manager with a thousand new windows to place may take a while to listen.
        if (!waitUntil([&] { return rig.activate(window); }, 120s)) {
            std::fprintf(stderr, "cannot activate the window: %s\n", rig.error().c_str());
            return 1;
        }
        // Let kestro and the window manager work through the flood of new windows first.
        std::this_thread::sleep_for(2s);
        int failed = 0;
        const auto ms = measure(rig, window, presses, failed);
        auto m = kestro::bench::procFields("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::printf("%-9zu %5.2f ms %5.2f ms %5.2f ms %5.2f ms %7d %9.1f MB\n", total,
                    percentile(ms, 0.5), percentile(ms, 0.9), percentile(ms, 0.99),
                    percentile(ms, 1.0), failed, m["Rss"] / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
