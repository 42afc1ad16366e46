// Key press to final frame on GNOME's Wayland session: a key combination pressed through the
// extension's test-only virtual keyboard until the Shell shows the window's new frame (a Wayland
// client has drawn at the new size by then), timed inside the Shell, for Kestro's left half and
// for GNOME's own Super+Left in the same run, alternating; then Kestro's memory. Prints figures;
// never fails on a time.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "GnomeRig.h"

using namespace kestro::gnometest;

namespace {

constexpr int kRounds = 30;
constexpr uint32_t kControl = 0xffe3, kSuper = 0xffeb, kLeft = 0xff51;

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

// Puts the window at `frame` and waits until it stays there: a Wayland client that was tiled or
// laid out answers a configure or two late, and a late answer must not land in the next timing.
bool settle(GnomeRig& rig, const Frame& frame) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!rig.placeWindow("bench", frame)) continue;
        const bool moved = waitUntil(
            [&] {
                auto w = rig.window("bench");
                return !w || !(w->frame == frame);
            },
            300ms);
        if (!moved) return true;
    }
    return false;
}

}  // namespace

int main() {
    GnomeRig rig({});
    // GNOME binds Ctrl+Alt+Left and Alt+Super+Left (workspaces) and Super+Left (its own tiling):
    // Kestro's left half gets keys that are free there, as a user would give it.
    const std::string defaults = R"({"shortcut.layout.leftHalf": "Ctrl+Super+Left"})";
    if (!rig.start() || !rig.startKestro(defaults) || !rig.startWindow("bench", true)) {
        std::fprintf(stderr, "could not set the world up: %s\n", rig.error().c_str());
        return 1;
    }
    const auto area = rig.workArea(0);
    if (!area) return 1;
    const Frame target{area->x, area->y, area->width / 2, area->height};
    const Frame neutral{300, 200, 620, 400};

    struct Contender {
        const char* name;
        std::vector<uint32_t> keys;
        std::vector<double> ms;
    };
    Contender contenders[] = {{"kestro Ctrl+Super+Left", {kControl, kSuper, kLeft}, {}},
                              {"gnome Super+Left", {kSuper, kLeft}, {}}};
    int misses = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (auto& c : contenders) {
            if (!settle(rig, neutral)) {
                ++misses;
                continue;
            }
            auto ms = rig.measureKeys(c.keys, "bench", target);
            if (!ms) {
                ++misses;
                continue;
            }
            c.ms.push_back(*ms);
        }
    }
    std::printf(
        "key press to final frame, Qt 6 Wayland window 620x400 -> left half, %d rounds "
        "alternating (ms, timed inside GNOME Shell):\n",
        kRounds);
    for (const auto& c : contenders) {
        const double mean =
            c.ms.empty() ? 0 : std::accumulate(c.ms.begin(), c.ms.end(), 0.0) / c.ms.size();
        std::printf("  %-22s median %6.1f  mean %6.1f  min %6.1f  max %6.1f  (%zu samples)\n",
                    c.name, median(c.ms), mean,
                    c.ms.empty() ? 0 : *std::min_element(c.ms.begin(), c.ms.end()),
                    c.ms.empty() ? 0 : *std::max_element(c.ms.begin(), c.ms.end()), c.ms.size());
    }
    const double gnome = median(contenders[1].ms);
    if (gnome > 0)
        std::printf("  ratio kestro/gnome (medians): %.2f (goal <= 1.1)\n",
                    median(contenders[0].ms) / gnome);
    if (misses) std::printf("  %d presses gave no final frame within 3 s\n", misses);
    std::printf("kestro RSS: %.1f MB\n", rssKiB(rig.kestro().pid()) / 1024.0);
    return 0;
}
