// Key press to final frame on Plasma's Wayland session: a key pressed through KWin's fake-input
// protocol until KWin reports the window's new frame (a Wayland client has drawn at the new size
// by then), for Kestro's Ctrl+Alt+Left and for KWin's own quick tile (Meta+Left) in the same
// run, alternating; then Kestro's memory. Prints figures; never fails on a time.
//
// Usage: kestro_kwin_keypress_bench [ROUNDS] [--busy]   (30 rounds by default; --busy keeps one
// loop spinning per core meanwhile, to see the figures on a busy machine)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KWinRig.h"

using namespace kestro::kwintest;

namespace {

constexpr int kDefaultRounds = 30;
constexpr int kLeftCtrl = 29, kLeftAlt = 56, kLeftMeta = 125, kLeft = 105;

const char* kWatcher = R"(
function hook(w) {
    if (String(w.caption) !== "bench") return;
    w.frameGeometryChanged.connect(function () {
        var g = w.frameGeometry;
        print("KESTRO-BENCH " + Date.now() + " " + Math.round(g.x) + " " + Math.round(g.y) + " " +
              Math.round(g.width) + " " + Math.round(g.height));
    });
}
windowList().forEach(hook);
onWindowAdded(hook);
)";

// The time (ms since the epoch) of the first watcher line after `from` showing `frame`.
std::optional<long long> frameTime(const std::string& log, size_t from, const Frame& frame) {
    std::istringstream lines(log.substr(from));
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find("KESTRO-BENCH ");
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 13));
        long long ms;
        Frame f;
        if (fields >> ms >> f.x >> f.y >> f.width >> f.height && f == frame) return ms;
    }
    return std::nullopt;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long rssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

// One spinning process per core, ended by the destructor.
struct BusyLoops {
    std::vector<pid_t> pids;
    explicit BusyLoops(bool on) {
        const unsigned cores = on ? std::max(1u, std::thread::hardware_concurrency()) : 0;
        for (unsigned i = 0; i < cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long n = 0;
                for (;;) n = n + 1;
            }
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    int kRounds = kDefaultRounds;
    bool busy = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--busy")
            busy = true;
        else
            kRounds = std::max(1, std::atoi(argv[i]));
    }
    KWinRig rig({});
    if (!rig.start() || !rig.startKestro() || !rig.startWindow("bench", true) ||
        !rig.loadScript("kestro-bench-watcher", kWatcher)) {
        std::fprintf(stderr, "could not set the world up: %s\n", rig.error().c_str());
        return 1;
    }
    const auto area = rig.workArea(0);
    if (!area) return 1;
    const Frame target{area->x, area->y, area->width / 2, area->height};
    const BusyLoops loops(busy);
    const Frame neutral{300, 200, 620, 400};

    struct Contender {
        const char* name;
        int modifiers[2];
        std::vector<double> ms;
    };
    Contender contenders[] = {{"kestro Ctrl+Alt+Left", {kLeftCtrl, kLeftAlt}, {}},
                              {"kwin Meta+Left", {kLeftMeta, 0}, {}}};
    int misses = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (auto& c : contenders) {
            // KWin remembers its own quick tile and would take the next Meta+Left back: a
            // maximise and restore forgets it.
            rig.evaluate(
                "windowList().forEach(function (w) { if (w.caption === 'bench') { "
                "w.setMaximize(true, true); w.setMaximize(false, false); } })");
            if (!rig.placeWindow("bench", neutral)) {
                ++misses;
                continue;
            }
            const size_t from = rig.kwinLog().size();
            std::vector<std::string> steps;
            for (int m : c.modifiers)
                if (m) steps.insert(steps.end(), {"key", std::to_string(m), "down"});
            steps.insert(steps.end(), {"stamp", "key", std::to_string(kLeft), "down", "key",
                                       std::to_string(kLeft), "up"});
            for (int m : c.modifiers)
                if (m) steps.insert(steps.end(), {"key", std::to_string(m), "up"});
            std::string out;
            if (!rig.input(steps, &out)) {
                ++misses;
                continue;
            }
            const long long pressedUs = std::atoll(out.c_str());
            std::optional<long long> doneMs;
            waitUntil([&] { return (doneMs = frameTime(rig.kwinLog(), from, target)).has_value(); },
                      3s);
            if (!doneMs) {
                ++misses;
                continue;
            }
            c.ms.push_back(double(*doneMs * 1000 - pressedUs) / 1000.0);
        }
    }
    std::printf(
        "key press to final frame, Qt 6 Wayland window 620x400 -> left half, %d rounds "
        "alternating%s (ms, wall clock at 1 ms resolution):\n",
        kRounds, busy ? ", one busy loop per core" : "");
    for (const auto& c : contenders) {
        const double mean =
            c.ms.empty() ? 0 : std::accumulate(c.ms.begin(), c.ms.end(), 0.0) / c.ms.size();
        std::printf("  %-22s median %6.1f  mean %6.1f  min %6.1f  max %6.1f  (%zu samples)\n",
                    c.name, median(c.ms), mean,
                    c.ms.empty() ? 0 : *std::min_element(c.ms.begin(), c.ms.end()),
                    c.ms.empty() ? 0 : *std::max_element(c.ms.begin(), c.ms.end()), c.ms.size());
    }
    const double kwin = median(contenders[1].ms);
    if (kwin > 0)
        std::printf("  ratio kestro/kwin (medians): %.2f (goal <= 1.1)\n",
                    median(contenders[0].ms) / kwin);
    if (misses) std::printf("  %d presses gave no final frame within 3 s\n", misses);
    std::printf("kestro RSS: %.1f MB\n", rssKiB(rig.kestro().pid()) / 1024.0);
    return 0;
}
