// The cost of one drag event and kestro's idle cost with the mouse monitors installed. Prints
// figures; fails on none.
//
//   cmake --build <build> --target kestro_drag_bench && <build>/bench/kestro_drag_bench [idle s]

#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessActivity.h"
#include "X11Rig.h"
#include "input/DragSnapMonitor.h"
#include "platform/sim/SimPlatform.h"
#include "platform/x11/X11Platform.h"

using namespace kestro;
using namespace kestro::x11test;
using kestro::bench::activity;
using kestro::bench::Activity;
using Seconds = std::chrono::duration<double>;

namespace {

double cpuSecondsOfThisProcess() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Xvfb and openbox, with kestro when `withKestro`; says on stderr what failed.
bool startDesktop(X11Rig& rig, bool withKestro) {
    if (rig.startServer() && rig.startWindowManager(WindowManagerKind::openbox) &&
        (!withKestro || rig.startKestro()))
        return true;
    std::fprintf(stderr, "setup failed: %s\n", rig.error().c_str());
    return false;
}

// An xterm to drag, with its frame; says on stderr when there is none.
std::optional<Frame> startXterm(X11Rig& rig) {
    const xcb_window_t xterm = rig.startClient({"xterm", "-geometry", "80x24+300+250"}, "XTerm");
    const auto frame = rig.visibleFrame(xterm);
    if (!frame) std::fprintf(stderr, "no xterm: %s\n", rig.error().c_str());
    return frame;
}

// A drag that stays in one zone for a while, then crosses to the next, as a hand does.
void simulated(int events) {
    SimPlatform sim;
    sim.addApp(42, "com.example.editor");
    sim.focus(sim.addWindow(42, Rect(200, 100, 600, 400)));
    DragSnapMonitor& monitor = DragSnapMonitor::shared();
    monitor.start();
    sim.mouse(MouseEventType::leftMouseDown, {400, 770});
    const Point path[] = {{700, 450}, {30, 870}, {700, 897}, {1420, 870}, {1437, 450}};
    const MouseEvent drag{MouseEventType::leftMouseDragged};
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < events; ++i) {
        sim.screens().setMouseLocation(path[(i / 50) % 5]);
        monitor.handle(drag);
    }
    const double ns = Seconds(std::chrono::steady_clock::now() - t0).count() * 1e9 / events;
    std::printf("simulated desktop: DragSnapMonitor::handle per drag event     %8.1f ns  (%d)\n",
                ns, events);
}

// In this process on a real X server: the drag monitor on the X11 platform, first by calling
// it directly (pointer query and screen lookup), then through XTest motion, the server, the
// XInput 2 raw event and the native event filter.
void realPath(int events) {
    X11Rig rig;
    if (!startDesktop(rig, false)) return;
    const auto frame = startXterm(rig);
    if (!frame) return;
    setenv("DISPLAY", rig.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "kestro_drag_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto platform = X11Platform::create();
    if (!platform) return;
    DragSnapMonitor& monitor = DragSnapMonitor::shared();
    monitor.start();
    long delivered = 0;
    platform->eventMonitors().addGlobalMonitor(kLeftMouseDraggedMask,
                                               [&](const MouseEvent&) { ++delivered; });

    xcb_connection_t* c = rig.connection();
    auto fake = [&](uint8_t type, uint8_t detail, int16_t x, int16_t y) {
        xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, XCB_NONE, x, y, 0);
        xcb_flush(c);
    };
    auto pump = [&](const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            20s);
    };
    // Press on the title bar so that the monitor tracks the drag.
    fake(XCB_MOTION_NOTIFY, 0, int16_t(frame->x + frame->width / 2), int16_t(frame->y + 8));
    fake(XCB_BUTTON_PRESS, 1, 0, 0);
    pump([&] { return monitor.tracking(); });

    const MouseEvent drag{MouseEventType::leftMouseDragged};
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < events; ++i) monitor.handle(drag);
    double us = Seconds(std::chrono::steady_clock::now() - t0).count() * 1e6 / events;
    std::printf("X11, direct:       DragSnapMonitor::handle per drag event     %8.1f us  (%d)\n",
                us, events);

    // Where the time of a direct call goes.
    auto perCall = [&](const std::function<void()>& call) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < events; ++i) call();
        return Seconds(std::chrono::steady_clock::now() - start).count() * 1e6 / events;
    };
    const double trusted = perCall([&] { platform->accessibility().isProcessTrusted(); });
    const double pointer = perCall([&] { platform->screens().mouseLocation(); });
    std::printf(
        "                   of which the window-control test %.1f us, the pointer %.1f us\n",
        trusted, pointer);

    delivered = 0;
    const double cpu0 = cpuSecondsOfThisProcess();
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < events; ++i) {
        fake(XCB_MOTION_NOTIFY, 1, int16_t(i % 2 ? 1 : -1), 0);
        if (i % 100 == 99) pump([&] { return delivered >= i + 1; });
    }
    pump([&] { return delivered >= events; });
    const double wall = Seconds(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSecondsOfThisProcess() - cpu0;
    std::printf(
        "X11, XTest motion: wall %8.1f us, CPU of this process %8.1f us per drag event "
        "(%ld delivered; includes sending the XTest requests)\n",
        wall * 1e6 / events, cpu * 1e6 / events, delivered);
    fake(XCB_BUTTON_RELEASE, 1, 0, 0);
    pump([&] { return !monitor.tracking(); });
    platform.reset();
}

void idle(double seconds) {
    X11Rig rig;
    if (!startDesktop(rig, true)) return;
    const pid_t pid = rig.kestro().pid();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Activity a0 = activity(pid);
    std::this_thread::sleep_for(Seconds(seconds));
    const Activity a1 = activity(pid);
    std::printf("kestro idle over %.0f s (drag monitor on): CPU %.3f s, wake-ups %ld (%.2f/s)\n",
                seconds, a1.cpuSeconds - a0.cpuSeconds, a1.voluntary - a0.voluntary,
                double(a1.voluntary - a0.voluntary) / seconds);
}

// Waits until the process has stopped waking up for a while: it has handled what was sent.
Activity settled(pid_t pid) {
    Activity last = activity(pid);
    waitUntil(
        [&] {
            std::this_thread::sleep_for(200ms);
            const Activity now = activity(pid);
            const bool quiet = now.voluntary == last.voluntary;
            last = now;
            return quiet;
        },
        10s);
    return last;
}

// The real program while the pointer moves: with no button held it has nothing to do, so it
// should not even wake up; during a title-bar drag, what each motion costs it.
void motionCost(int motions) {
    X11Rig rig;
    if (!startDesktop(rig, true)) return;
    const auto frame = startXterm(rig);
    if (!frame) return;
    const pid_t pid = rig.kestro().pid();
    xcb_connection_t* c = rig.connection();
    auto fake = [&](uint8_t type, uint8_t detail, int16_t x, int16_t y) {
        xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, XCB_NONE, x, y, 0);
    };
    // Small relative steps, each through the server before the next, as a hand moves.
    auto move = [&] {
        for (int i = 0; i < motions; ++i) {
            fake(XCB_MOTION_NOTIFY, 1, int16_t(i % 2 ? 3 : -3), 0);
            rig.sync();
        }
    };
    fake(XCB_MOTION_NOTIFY, 0, 700, 600);
    rig.sync();

    const Activity a0 = settled(pid);
    move();
    const Activity a1 = settled(pid);
    std::printf("kestro, %d motions with no button held: wake-ups %ld, CPU %.1f ms\n", motions,
                a1.voluntary - a0.voluntary, (a1.cpuSeconds - a0.cpuSeconds) * 1e3);

    // Press on the title bar: the window manager moves the window, kestro tracks the drag.
    fake(XCB_MOTION_NOTIFY, 0, int16_t(frame->x + frame->width / 2), int16_t(frame->y + 8));
    fake(XCB_BUTTON_PRESS, 1, 0, 0);
    rig.sync();
    const Activity d0 = settled(pid);
    move();
    const Activity d1 = settled(pid);
    fake(XCB_BUTTON_RELEASE, 1, 0, 0);
    rig.sync();
    std::printf(
        "kestro, %d motions during a drag:        wake-ups %ld, CPU %.1f ms, %.1f us per motion\n",
        motions, d1.voluntary - d0.voluntary, (d1.cpuSeconds - d0.cpuSeconds) * 1e3,
        (d1.cpuSeconds - d0.cpuSeconds) * 1e6 / motions);
}

}  // namespace

int main(int argc, char** argv) {
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 60;
    simulated(1'000'000);
    realPath(5000);
    motionCost(2000);
    idle(idleSeconds);
    return 0;
}
