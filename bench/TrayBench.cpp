// How quickly the tray menu opens and what it costs in memory.
//
// A real kestro under Xvfb with openbox and tint2 as the tray host. Each round clicks the tray
// icon through XTest and times the click until the menu's window is mapped (the MapNotify on the
// root), then closes the menu with Escape. Memory is read from /proc before the first opening,
// after it and after the tenth, to show that opening the menu again and again keeps nothing.
//
//   kestro_tray_bench [rounds]   (default 10)

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProcessActivity.h"
#include "TrayDesktop.h"
#include "TrayPanel.h"
#include "X11Rig.h"

using namespace kestro::x11test;
using Clock = std::chrono::steady_clock;
using kestro::bench::Memory;
using kestro::bench::memoryOf;
using kestro::bench::RootInput;

constexpr xcb_keysym_t kEscape = 0xff1b;

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    X11Rig rig;
    TrayPanel panel(rig);
    const auto icon = kestro::bench::startTrayDesktop(rig, panel);
    if (!icon) return 1;
    const pid_t pid = rig.kestro().pid();

    xcb_connection_t* c = xcb_connect(rig.display().c_str(), nullptr);
    RootInput input(c);
    const int x = icon->x + icon->width / 2;
    const int y = icon->y + icon->height / 2;
    input.moveTo(x, y);

    const Memory before = memoryOf(pid);
    Memory afterFirst;
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < rounds; ++i) {
        input.comeBackTo(x, y);
        const auto t0 = Clock::now();
        input.click();
        const xcb_window_t menu = input.waitForMenu(5s);
        if (!menu) {
            // Counted and reported: now and then a synthetic click on the embedded icon goes
            // unanswered under this load.
            ++missed;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (i == 0) afterFirst = memoryOf(pid);
        input.key(kEscape);
        input.waitForUnmap(menu, 5s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Memory after = memoryOf(pid);
    xcb_disconnect(c);

    if (ms.empty()) {
        std::fprintf(stderr, "the menu never opened\n");
        return 1;
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "tray click to menu mapped over %d openings (%d clicks unanswered): first %.1f ms, "
        "median %.1f ms, max %.1f ms\n",
        static_cast<int>(ms.size()), missed, ms.front(), sorted[sorted.size() / 2], sorted.back());
    std::printf(
        "kestro memory: before any opening RSS %ld KiB / PSS %ld KiB; after the first "
        "RSS %ld / PSS %ld; after %d rounds RSS %ld / PSS %ld (growth since the "
        "first: %+ld KiB RSS)\n",
        before.rssKiB, before.pssKiB, afterFirst.rssKiB, afterFirst.pssKiB, rounds, after.rssKiB,
        after.pssKiB, after.rssKiB - afterFirst.rssKiB);
    return 0;
}
