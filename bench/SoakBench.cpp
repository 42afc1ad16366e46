// Soak: thousands of shortcut presses and drags against windows that open, close and move, with
// kestro's memory at the start, along the way and at the end, and every placement that did not
// land where it should. Run by hand; it prints figures and checks nothing.
//
//   <build>/bench/kestro_soak_bench [--quick] [--commands N] [--drags M]
//
// --quick runs a tenth of the default 10,000 commands and 1,000 drags.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DockedDesktop.h"
#include "ExpectedGeometry.h"
#include "FaultRig.h"
#include "ProcessActivity.h"
#include "Shortcuts.h"
#include "X11Rig.h"

using namespace kestro::x11test;
using Clock = std::chrono::steady_clock;
using kestro::bench::kHeight;
using kestro::bench::kWidth;
using kestro::bench::kWorkArea;

namespace {

constexpr size_t kPool = 6;      // client windows open at any time
constexpr int kChurnEvery = 50;  // commands or drags between a close, an open and a move

// Prints kestro's memory and returns its RSS in MB.
double printMemory(const char* when, pid_t pid) {
    auto m = kestro::bench::procFields("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::printf("kestro memory %-26s RSS %6.1f MB   PSS %6.1f MB\n", when, m["Rss"] / 1024.0,
                m["Pss"] / 1024.0);
    std::fflush(stdout);
    return m["Rss"] / 1024.0;
}

class Soak {
public:
    explicit Soak(X11Rig& rig) : rig_(rig), random_(20261216) {}

    bool open() {
        std::uniform_int_distribution<int> x(0, 1000), y(40, 500);
        const std::string geometry =
            "220x160+" + std::to_string(x(random_)) + "+" + std::to_string(y(random_));
        xcb_window_t w = rig_.startClient({"xlogo", "-geometry", geometry}, "xlogo");
        if (!w) return false;
        windows_.push_back(w);
        return true;
    }

    // One window closes, one opens, one is moved by someone else.
    bool churn() {
        if (!windows_.empty()) {
            const size_t i = random_() % windows_.size();
            rig_.killClient(windows_[i]);
            windows_.erase(windows_.begin() + long(i));
        }
        while (windows_.size() < kPool)
            if (!open()) return false;
        moveElsewhere(windows_[random_() % windows_.size()]);
        return true;
    }

    xcb_window_t pick() { return windows_[random_() % windows_.size()]; }

    // A shortcut for a random region on a random window; false when it did not land.
    bool command(const std::string& region) {
        const xcb_window_t w = pick();
        if (rig_.activeWindow() != w && !rig_.activate(w)) return report("activate", region, w);
        const Shortcut& s = shortcut(region);
        rig_.press(s.keysym, s.modifiers);
        const Frame want = expectedRegion(region, kWorkArea, kHeight);
        if (!waitUntil([&] { return rig_.visibleFrame(w) == want; }, 2s))
            return report("command", region, w);
        return true;
    }

    // Drags a window by its title bar to `to` and checks that it snaps to `region`.
    bool drag(int toX, int toY, const std::string& region, int pressPauseMs) {
        const xcb_window_t w = pick();
        if (rig_.activeWindow() != w && !rig_.activate(w)) return report("activate", region, w);
        auto frame = rig_.visibleFrame(w);
        const auto extents = rig_.cardinals(w, "_NET_FRAME_EXTENTS");
        // A title bar already in a snap zone, or off the screen, is no place to start: centre
        // the window first.
        if (frame && (frame->x + frame->width / 2 < 150 ||
                      frame->x + frame->width / 2 > kWidth - 150 || frame->y < 30)) {
            const Shortcut& s = shortcut("center");
            rig_.press(s.keysym, s.modifiers);
            const Frame centred = expectedRegion("center", kWorkArea, kHeight);
            if (!waitUntil([&] { return rig_.visibleFrame(w) == centred; }, 2s))
                return report("centre before drag", region, w);
            frame = centred;
        }
        if (!frame || extents.size() != 4) return report("drag start", region, w);
        xcb_connection_t* c = rig_.connection();
        auto fake = [&](uint8_t type, uint8_t detail, int x, int y) {
            xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, rig_.root(), int16_t(x),
                                int16_t(y), 0);
        };
        const int startX = frame->x + frame->width / 2, startY = frame->y + int(extents[2]) / 2;
        fake(XCB_MOTION_NOTIFY, 0, startX, startY);
        rig_.sync();
        fake(XCB_BUTTON_PRESS, 1, 0, 0);
        rig_.sync();
        // kestro asks where the pointer is when it handles the press: let it, as a hand would.
        std::this_thread::sleep_for(std::chrono::milliseconds(pressPauseMs));
        // In steps a hand could make, each one seen by the server before the next.
        int px = startX, py = startY;
        while (px != toX || py != toY) {
            const int dx = std::clamp(toX - px, -25, 25), dy = std::clamp(toY - py, -25, 25);
            px += dx;
            py += dy;
            fake(XCB_MOTION_NOTIFY, 1, dx, dy);
            if (!waitUntil([&] { return pointer(rig_) == std::pair{px, py}; }, 1s)) break;
        }
        const int pid = rig_.kestro().pid();
        const bool previewed = waitUntil([&] { return overlaysOf(rig_, pid).size() == 1; }, 1s);
        fake(XCB_BUTTON_RELEASE, 1, 0, 0);
        rig_.sync();
        if (!previewed) noPreview_++;
        const Frame want = expectedRegion(region, kWorkArea, kHeight);
        if (!waitUntil([&] { return rig_.visibleFrame(w) == want; }, 2s))
            return report("drag", region, w);
        return true;
    }

    int noPreview() const { return noPreview_; }

private:
    void moveElsewhere(xcb_window_t w) {
        std::uniform_int_distribution<int> x(0, 1000), y(40, 500);
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = rig_.atom("_NET_MOVERESIZE_WINDOW");
        ev.data.data32[0] = 1 | 0xF00 | (2 << 12);
        ev.data.data32[1] = uint32_t(x(random_));
        ev.data.data32[2] = uint32_t(y(random_));
        ev.data.data32[3] = 200 + uint32_t(random_() % 200);
        ev.data.data32[4] = 150 + uint32_t(random_() % 200);
        xcb_send_event(rig_.connection(), 0, rig_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        rig_.sync();
    }

    bool report(const char* what, const std::string& region, xcb_window_t w) {
        if (++reported_ <= 10) {
            auto f = rig_.visibleFrame(w);
            std::fprintf(stderr, "failed %s %s on 0x%x: window at %d,%d %dx%d\n", what,
                         region.c_str(), w, f ? f->x : -1, f ? f->y : -1, f ? f->width : -1,
                         f ? f->height : -1);
        }
        return false;
    }

    X11Rig& rig_;
    std::mt19937 random_;
    std::vector<xcb_window_t> windows_;
    int noPreview_ = 0;
    int reported_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int commands = 10000, drags = 1000, pressPause = 30;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick")) {
            commands = 1000;
            drags = 100;
        } else if (!std::strcmp(argv[i], "--commands") && i + 1 < argc) {
            commands = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--press-pause") && i + 1 < argc) {
            pressPause = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--drags") && i + 1 < argc) {
            drags = std::atoi(argv[++i]);
        }
    }
    X11Rig rig;
    if (!kestro::bench::startDockedDesktop(rig)) return 1;
    Soak soak(rig);
    while (!soak.churn()) {
        std::fprintf(stderr, "could not open the windows: %s\n", rig.error().c_str());
        return 1;
    }
    const pid_t pid = rig.kestro().pid();
    std::printf(
        "Xvfb 1440x900, openbox, docks 25/70, %zu xlogo windows that come, go and move; "
        "%d commands, %d drags\n\n",
        kPool, commands, drags);
    std::this_thread::sleep_for(1s);
    printMemory("at the start", pid);

    const std::vector<std::string> regions = {
        "leftHalf",    "rightHalf",      "topHalf",     "bottomHalf", "topLeft",
        "topRight",    "bottomLeft",     "bottomRight", "leftThird",  "leftTwoThirds",
        "centerThird", "rightTwoThirds", "rightThird",  "maximize",   "center"};
    std::mt19937 random(7);
    int failedCommands = 0, failedDrags = 0;
    const auto start = Clock::now();
    for (int i = 0; i < commands; ++i) {
        if (i > 0 && i % kChurnEvery == 0 && !soak.churn()) {
            std::fprintf(stderr, "churn failed: %s\n", rig.error().c_str());
            return 1;
        }
        if (!soak.command(regions[random() % regions.size()])) ++failedCommands;
        if ((i + 1) % 2000 == 0) {
            const std::string when = "after " + std::to_string(i + 1) + " commands";
            printMemory(when.c_str(), pid);
        }
    }
    const double commandSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    struct DragTarget {
        int x, y;
        const char* region;
    };
    const DragTarget targets[] = {{10, 10, "topLeft"},
                                  {kWidth - 10, 10, "topRight"},
                                  {2, 450, "leftHalf"},
                                  {kWidth - 3, 450, "rightHalf"},
                                  {720, 2, "maximize"}};
    const auto dragStart = Clock::now();
    // The first drags make what every later one reuses; memory should stay where they left it.
    constexpr int kWarmDrags = 10;
    double afterWarmDrags = 0;
    for (int j = 0; j < drags; ++j) {
        if (j > 0 && j % kChurnEvery == 0 && !soak.churn()) {
            std::fprintf(stderr, "churn failed: %s\n", rig.error().c_str());
            return 1;
        }
        const DragTarget& t = targets[random() % std::size(targets)];
        if (!soak.drag(t.x, t.y, t.region, pressPause)) ++failedDrags;
        if (j + 1 == kWarmDrags) afterWarmDrags = printMemory("after 10 drags", pid);
        if ((j + 1) % 200 == 0) {
            const std::string when = "after " + std::to_string(j + 1) + " drags";
            printMemory(when.c_str(), pid);
        }
    }
    const double dragSeconds = std::chrono::duration<double>(Clock::now() - dragStart).count();
    const double afterAllDrags = printMemory("after the drags", pid);
    std::this_thread::sleep_for(2s);
    printMemory("2 s later, idle", pid);

    std::printf("\n%d commands in %.0f s: %d failed placements\n", commands, commandSeconds,
                failedCommands);
    std::printf("%d drags in %.0f s: %d failed placements, %d without a preview\n", drags,
                dragSeconds, failedDrags, soak.noPreview());
    if (drags > kWarmDrags)
        std::printf("RSS after %d drags %.1f MB, after 10 drags %.1f MB: %+.1f MB\n", drags,
                    afterAllDrags, afterWarmDrags, afterAllDrags - afterWarmDrags);
    std::printf("kestro %s\n", rig.kestro().running() ? "still running" : "IS GONE");
    return 0;
}
