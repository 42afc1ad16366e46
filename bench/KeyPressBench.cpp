// Key press to final window geometry, kestro against a minimal mover, plus kestro's idle memory
// and wake-ups beside a minimal tray program's. Run by hand under no other load; it prints figures
// and checks nothing.
//
//   cmake --build <build> --target kestro_keypress_bench && <build>/bench/kestro_keypress_bench [N]

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConfigureWait.h"
#include "DockedDesktop.h"
#include "ExpectedGeometry.h"
#include "ProcessActivity.h"
#include "Shortcuts.h"
#include "X11Rig.h"

using namespace kestro::x11test;
using kestro::bench::activity;
using kestro::bench::Activity;
using Clock = std::chrono::steady_clock;
using kestro::bench::kHeight;
using kestro::bench::kWorkArea;
using kestro::bench::own;
using kestro::bench::timePresses;

namespace {

struct Stats {
    double median, p95, min, max;
    size_t n;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {0, 0, 0, 0, 0};
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), v.front(), v.back(), v.size()};
}

// The smallest thing that does the job: a key grab, the active window, one move message.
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
        if (thread_.joinable()) thread_.join();
        xcb_disconnect(c_);
    }

    bool grab(xcb_keycode_t key, uint16_t modifiers, const Frame& target) {
        auto err = own(
            xcb_request_check(c_, xcb_grab_key_checked(c_, 1, root_, modifiers, key,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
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
            while (auto* e = xcb_poll_for_event(c_)) {
                if ((e->response_type & 0x7f) == XCB_KEY_PRESS) {
                    auto it = targets_.find(reinterpret_cast<xcb_key_press_event_t*>(e)->detail);
                    if (it != targets_.end()) move(it->second);
                }
                std::free(e);
            }
        }
    }

    void move(const Frame& t) {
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
        ev.data.data32[0] = 1 | 0xF00 | (2 << 12);
        ev.data.data32[1] = uint32_t(t.x);
        ev.data.data32[2] = uint32_t(t.y);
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
    std::map<xcb_keycode_t, Frame> targets_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void printMemory(const char* who, const char* when, pid_t pid) {
    auto m = kestro::bench::procFields("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::printf("%-13s memory %-22s RSS %6.1f MB   PSS %6.1f MB\n", who, when, m["Rss"] / 1024.0,
                m["Pss"] / 1024.0);
}

std::vector<std::string> environmentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> env;
    std::string entry;
    while (std::getline(in, entry, '\0'))
        if (!entry.empty()) env.push_back(entry);
    return env;
}

// Qt's shared libraries are most of a lone Qt program's proportional memory: the smallest tray
// program, started alone in kestro's environment, shows how much of kestro's figure is the
// toolkit's.
void measureMinimalTray(const std::vector<std::string>& environment) {
    const auto out = std::filesystem::temp_directory_path() /
                     ("kestro-minimal-tray-" + std::to_string(::getpid()) + ".out");
    ChildProcess::Options options;
    options.argv = {MINIMAL_TRAY_EXECUTABLE};
    options.environment = environment;
    options.stdoutPath = out;
    ChildProcess tray(std::move(options));
    auto ready = [&] {
        std::ifstream in(out);
        std::string line;
        return std::getline(in, line) && line == "ready";
    };
    const auto deadline = Clock::now() + 15s;
    while (tray.running() && !ready() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    if (!ready()) {
        std::fprintf(stderr, "the minimal tray program did not start\n");
    } else {
        std::this_thread::sleep_for(1s);
        printMemory("minimal tray", "at idle after launch", tray.pid());
    }
    tray.terminate();
    std::error_code ec;
    std::filesystem::remove(out, ec);
}

void printLatency(const char* who, const std::vector<double>& ms) {
    Stats s = stats(ms);
    std::printf("%-16s n=%3zu  median %6.2f ms  p95 %6.2f ms  min %6.2f ms  max %6.2f ms\n", who,
                s.n, s.median, s.p95, s.min, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 100;
    X11Rig rig;
    if (!kestro::bench::startDockedDesktop(rig)) return 1;
    const xcb_window_t window = kestro::bench::startXlogo(rig);
    if (!window) return 1;
    const pid_t pid = rig.kestro().pid();
    std::printf("Xvfb 1440x900, openbox, docks 25/70, xlogo; %d presses each\n\n", presses);

    // Idle: nothing happens on the desktop for a few seconds.
    std::this_thread::sleep_for(1s);
    printMemory("kestro", "at idle after launch", pid);
    constexpr double kIdleSeconds = 5;
    Activity a0 = activity(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    Activity a1 = activity(pid);
    std::printf(
        "kestro idle over %.0f s: CPU %.3f s, wake-ups %.1f/s (all threads), %.1f/s (main "
        "thread), involuntary switches %ld\n\n",
        kIdleSeconds, a1.cpuSeconds - a0.cpuSeconds, (a1.voluntary - a0.voluntary) / kIdleSeconds,
        (a1.mainVoluntary - a0.mainVoluntary) / kIdleSeconds, a1.involuntary - a0.involuntary);

    auto kestroMs = timePresses(rig, window, presses);
    printMemory("kestro", "after the presses", pid);
    const auto environment = environmentOf(pid);
    rig.kestro().terminate();
    measureMinimalTray(environment);

    MinimalMover mover(rig.display());
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(rig.connection());
    for (const char* region : {"leftHalf", "rightHalf"}) {
        const Shortcut& s = shortcut(region);
        xcb_keycode_t* code = xcb_key_symbols_get_keycode(syms, s.keysym);
        if (!mover.grab(code[0], s.modifiers, expectedRegion(region, kWorkArea, kHeight)))
            std::fprintf(stderr, "the mover could not grab %s\n", region);
        std::free(code);
    }
    xcb_key_symbols_free(syms);
    mover.start();
    auto moverMs = timePresses(rig, window, presses);

    std::fflush(stderr);
    std::printf("\nXTest key press to the ConfigureNotify with the final geometry:\n");
    printLatency("kestro", kestroMs);
    printLatency("minimal mover", moverMs);
    return 0;
}
