// Key press to final geometry with 10, 100 and 1,000 client windows open: what a command costs as
// the desktop fills up. Run by hand; it prints figures and checks nothing.
//
//   <build>/bench/kestro_scaling_bench [presses per level, default 100] [window counts...]
//
// The window counts default to 10, 100 and 1000.

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ConfigureWait.h"
#include "DockedDesktop.h"
#include "ProcessActivity.h"
#include "SideBySide.h"
#include "X11Rig.h"

using namespace kestro::x11test;
using kestro::bench::own;

namespace {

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
    // Traced, for the request counts: its log lines cost kestro a little on every press.
    setenv("KESTRO_TRACE", "1", 1);
    const bool started = kestro::bench::startDockedDesktop(rig);
    unsetenv("KESTRO_TRACE");
    if (!started) return 1;
    const xcb_window_t window = kestro::bench::startXlogo(rig);
    if (!window) return 1;
    const pid_t pid = rig.kestro().pid();
    kestro::bench::MinimalMover mover(rig.display());
    if (!kestro::bench::startMover(rig, mover, kestro::bench::kWorkArea, kestro::bench::kHeight)) {
        std::fprintf(stderr, "the mover could not grab its keys\n");
        return 1;
    }
    std::printf(
        "Xvfb 1440x900, openbox, docks 25/70; xlogo laid out, the rest plain windows of "
        "another client; kestro (traced) and a minimal in-process mover take turns, %d presses "
        "each per level. Requests: on kestro's connection from the press to the move / for the "
        "whole command with its second write, median and max.\n\n",
        presses);
    std::printf("%-9s %8s %8s %8s %8s %8s %6s %7s %13s %12s\n", "windows", "median", "p90", "p99",
                "max", "mover", "ratio", "failed", "requests", "kestro RSS");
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
        const size_t logBefore = rig.kestroLog().size();
        const auto side =
            kestro::bench::timeSideBySide(rig, window, kestro::bench::kWorkArea,
                                          kestro::bench::kHeight, std::max(1, presses / 2));
        std::this_thread::sleep_for(200ms);
        const auto counts = kestro::bench::requestCounts(rig.kestroLog().substr(logBefore));
        auto medianAndMax = [](std::vector<long> v) {
            if (v.empty()) return std::string("-");
            std::sort(v.begin(), v.end());
            return std::to_string(v[v.size() / 2]) + "/" + std::to_string(v.back());
        };
        const double moverMs = kestro::bench::median(side.mover);
        auto m = kestro::bench::procFields("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::printf(
            "%-9zu %5.2f ms %5.2f ms %5.2f ms %5.2f ms %5.2f ms %6.2f %7d %6s %6s %9.1f MB\n",
            total, percentile(side.kestro, 0.5), percentile(side.kestro, 0.9),
            percentile(side.kestro, 0.99), percentile(side.kestro, 1.0), moverMs,
            moverMs > 0 ? percentile(side.kestro, 0.5) / moverMs : 0.0, side.failed,
            medianAndMax(counts.toMove).c_str(), medianAndMax(counts.whole).c_str(),
            m["Rss"] / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
