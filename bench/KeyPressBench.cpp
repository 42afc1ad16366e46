// Kestro's idle memory and wake-ups beside a minimal tray program's; then, on each window manager
// of the rig, the X requests a shortcut costs and its latency from key press to final window
// geometry, side by side with a minimal in-process mover. Run by hand under no other load; it
// prints figures and checks nothing.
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
#include "SideBySide.h"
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

// Summary of one set of latencies in milliseconds. An empty set gives zeros throughout, so n is
// what tells "no samples" from a real figure.
struct Stats {
    double median, p95, min, max;
    size_t n;
};

// Takes its own copy because it sorts, which leaves the caller's samples in the order of the
// presses.
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {0, 0, 0, 0, 0};
    // Picks the sample at the nearest rank instead of interpolating: q is scaled to the last index
    // and 0.5 rounds it. With 100 sorted samples, 0.5 gives index 50 and 0.95 gives 94.55, so
    // index 94. It must stay behind the empty check, since v.size() - 1 would wrap around.
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), v.front(), v.back(), v.size()};
}

// The kernel reports these fields in KiB, hence the division. RSS counts shared pages in full,
// while PSS splits each among the processes mapping it, so PSS depends on what else is running.
void printMemory(const char* who, const char* when, pid_t pid) {
    auto m = kestro::bench::procFields("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::printf("%-13s memory %-22s RSS %6.1f MB   PSS %6.1f MB\n", who, when, m["Rss"] / 1024.0,
                m["Pss"] / 1024.0);
}

// Entries in environ end with a NUL byte, not a newline, so that is the delimiter here. The
// process must still exist; if the file can't be opened the result is empty.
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
    // The process id in the name keeps two benchmark runs from sharing an output file.
    const auto out = std::filesystem::temp_directory_path() /
                     ("kestro-minimal-tray-" + std::to_string(::getpid()) + ".out");
    ChildProcess::Options options;
    options.argv = {MINIMAL_TRAY_EXECUTABLE};
    options.environment = environment;
    options.stdoutPath = out;
    ChildProcess tray(std::move(options));
    // Opens the file afresh on each call, so output written since the last look is seen. Only the
    // first line counts.
    auto ready = [&] {
        std::ifstream in(out);
        std::string line;
        return std::getline(in, line) && line == "ready";
    };
    // The wait ends on the ready line, on an early exit or after 15 s, so the file is asked once
    // more below to tell success from the other two.
    const auto deadline = Clock::now() + 15s;
    while (tray.running() && !ready() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    if (!ready()) {
        std::fprintf(stderr, "the minimal tray program did not start\n");
    } else {
        // Gives start-up work a second to die down before memory is read.
        std::this_thread::sleep_for(1s);
        printMemory("minimal tray", "at idle after launch", tray.pid());
    }
    tray.terminate();
    // With an error code, a file that was never created doesn't make the removal throw.
    std::error_code ec;
    std::filesystem::remove(out, ec);
}

void printLatency(const char* who, const std::vector<double>& ms) {
    Stats s = stats(ms);
    std::printf("%-16s n=%3zu  median %6.2f ms  p95 %6.2f ms  min %6.2f ms  max %6.2f ms\n", who,
                s.n, s.median, s.p95, s.min, s.max);
}

// One window manager of the rig: kestro's requests per command (traced), then kestro and the
// mover side by side on the same window (kestro untraced).
void compareOn(WindowManagerKind wm, int rounds) {
    X11Rig rig;
    if (!rig.startServer() || !rig.startWindowManager(wm) ||
        !rig.addDocks(kestro::bench::kTop, kestro::bench::kBottom)) {
        std::fprintf(stderr, "%s: setup failed: %s\n", name(wm), rig.error().c_str());
        return;
    }
    // Set only around this start: the second start below, and those for later window managers,
    // must run without tracing so that it doesn't weigh on the timings.
    setenv("KESTRO_TRACE", "1", 1);
    const bool traced = rig.startKestro();
    unsetenv("KESTRO_TRACE");
    // Stays XCB_NONE if kestro failed to start, so the one check below covers both failures.
    const xcb_window_t window = traced ? kestro::bench::startXlogo(rig) : XCB_NONE;
    if (!window) {
        std::fprintf(stderr, "%s: %s\n", name(wm), rig.error().c_str());
        return;
    }
    // These presses only fill the trace, and their times are dropped. The first shows the cost of
    // a first command, the other 19 the cost afterwards.
    timePresses(rig, window, 20);
    std::this_thread::sleep_for(200ms);
    // Read after a pause for the last command's second write, and before the traced kestro is
    // replaced.
    auto counts = kestro::bench::requestCounts(rig.kestroLog());
    rig.kestro().terminate();
    if (!rig.startKestro()) {
        std::fprintf(stderr, "%s: kestro did not start again: %s\n", name(wm), rig.error().c_str());
        return;
    }
    kestro::bench::MinimalMover mover(rig.display());
    if (!kestro::bench::startMover(rig, mover, kWorkArea, kHeight)) {
        std::fprintf(stderr, "%s: the mover could not grab its keys\n", name(wm));
        return;
    }
    auto side = kestro::bench::timeSideBySide(rig, window, kWorkArea, kHeight, rounds);
    // Drops the first command, which is reported separately: counts of 40, 12, 15 leave 12 and 15,
    // whose maximum is 15.
    auto after = [](std::vector<long> v) {
        if (!v.empty()) v.erase(v.begin());
        return v;
    };
    auto maxOf = [](const std::vector<long>& v) {
        return v.empty() ? 0L : *std::max_element(v.begin(), v.end());
    };
    const auto toMove = after(counts.toMove), whole = after(counts.whole);
    const double k = kestro::bench::median(side.kestro), m = kestro::bench::median(side.mover);
    // A first count of -1 means the trace held no command, and a ratio of 0 means the mover has no
    // usable median.
    std::printf(
        "%-8s requests first %3ld / %3ld, after max %3ld / %3ld   kestro %5.2f ms  mover %5.2f "
        "ms  ratio %4.2f  (n=%zu+%zu, %d failed)\n",
        name(wm), counts.toMove.empty() ? -1L : counts.toMove.front(),
        counts.whole.empty() ? -1L : counts.whole.front(), maxOf(toMove), maxOf(whole), k, m,
        m > 0 ? k / m : 0.0, side.kestro.size(), side.mover.size(), side.failed);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that isn't a number becomes 0: the first part then makes no presses and prints n=0,
    // while the comparisons below still get one round.
    const int presses = argc > 1 ? std::atoi(argv[1]) : 100;
    {
        // Lives only in this block, so this desktop is gone before compareOn sets up its own.
        X11Rig rig;
        if (!kestro::bench::startDockedDesktop(rig)) return 1;
        const xcb_window_t window = kestro::bench::startXlogo(rig);
        if (!window) return 1;
        const pid_t pid = rig.kestro().pid();
        std::printf("Xvfb 1440x900, openbox, docks 25/70, xlogo\n\n");

        // Idle: nothing happens on the desktop for a few seconds.
        std::this_thread::sleep_for(1s);
        printMemory("kestro", "at idle after launch", pid);
        constexpr double kIdleSeconds = 5;
        // The counters are running totals, so idle cost is the difference of two readings: 10 more
        // voluntary switches over 5 s print as 2.0/s. No key may be pressed in between.
        Activity a0 = activity(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        Activity a1 = activity(pid);
        std::printf(
            "kestro idle over %.0f s: CPU %.3f s, wake-ups %.1f/s (all threads), %.1f/s (main "
            "thread), involuntary switches %ld\n\n",
            kIdleSeconds, a1.cpuSeconds - a0.cpuSeconds,
            (a1.voluntary - a0.voluntary) / kIdleSeconds,
            (a1.mainVoluntary - a0.mainVoluntary) / kIdleSeconds, a1.involuntary - a0.involuntary);
        auto alone = timePresses(rig, window, presses);
        printMemory("kestro", "after the presses", pid);
        std::printf("\nXTest key press to the ConfigureNotify with the final geometry:\n");
        printLatency("kestro alone", alone);
        // Must come before kestro ends, as its /proc entry goes with it. Kestro then has to be
        // gone before the tray program is measured: a 10 MB library mapped by both would count as
        // only 5 MB in each one's PSS.
        const auto environment = environmentOf(pid);
        rig.kestro().terminate();
        measureMinimalTray(environment);
    }

    std::printf(
        "\nPer window manager (docks 25/70, xlogo): X requests on kestro's connection from the "
        "press to the move / for the whole command with its second write, for the first "
        "command and the most after it; then XTest key press to the ConfigureNotify with the "
        "final geometry, medians, kestro and a minimal in-process mover taking turns, %d "
        "presses each:\n",
        presses);
    // A window manager that fails to set up is reported and skipped, and the loop goes on. Halving
    // 100 presses gives 50 rounds, and the lower bound keeps a single press from becoming none.
    for (auto wm : {WindowManagerKind::openbox, WindowManagerKind::xfwm4,
                    WindowManagerKind::fluxbox, WindowManagerKind::icewm})
        compareOn(wm, std::max(1, presses / 2));
    return 0;
}
