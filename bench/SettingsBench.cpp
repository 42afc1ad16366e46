// How quickly the settings window opens from the tray menu and what it costs in memory.
//
// A real kestro under Xvfb with openbox and tint2 as the tray host. Each round clicks the tray
// icon through XTest, waits for the menu, walks up to its "Settings…" row (Quit is the last row,
// then About, Help and Settings) and times the Return that chooses it until the settings window
// is mapped: the MapNotify on the root of the frame openbox puts around kestro's window named
// "Kestro Settings" (or of that window itself, should nothing reparent it). The window is then
// closed the way a window manager's close button does it, so the next opening builds a new one. The
// first opening is the cold one; the later ones are warm. Memory is read from /proc before the
// first opening, while it is open, once it is closed, and after the warm rounds.
//
//   kestro_settings_bench [warm rounds]   (default 5)

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

constexpr xcb_keysym_t kUp = 0xff52;
constexpr xcb_keysym_t kReturn = 0xff0d;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : XCB_NONE;
    std::free(r);
    return atom;
}

// The desktop as the benchmark drives it, and kestro's settings window on it.
class Desktop : public RootInput {
public:
    Desktop(xcb_connection_t* c, pid_t pid)
        : RootInput(c),
          c_(c),
          pid_(pid),
          wmPid_(intern(c, "_NET_WM_PID")),
          wmName_(intern(c, "_NET_WM_NAME")),
          utf8_(intern(c, "UTF8_STRING")),
          close_(intern(c, "_NET_CLOSE_WINDOW")) {}

    // kestro's settings window once a top-level holding it is mapped.
    xcb_window_t waitForSettings(std::chrono::milliseconds timeout) {
        return waitForMap(timeout, [&](const xcb_map_notify_event_t& m) -> xcb_window_t {
            return m.override_redirect ? XCB_NONE : settingsWithin(m.window, 2);
        });
    }

    // Asks the window manager to close the window, as its close button does, and waits until
    // the window is no longer on the screen.
    bool close(xcb_window_t window, std::chrono::milliseconds timeout) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = close_;
        ev.data.data32[0] = XCB_CURRENT_TIME;
        ev.data.data32[1] = 2;  // from a pager or similar tool, not the application itself
        xcb_send_event(c_, 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(c_);
        return waitUntil([&] { return !viewable(window); }, timeout);
    }

private:
    bool viewable(xcb_window_t window) {
        auto* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return shown;
    }

    // `window` itself or a window below it, `depth` levels at most, that kestro made and named
    // "Kestro Settings".
    xcb_window_t settingsWithin(xcb_window_t window, int depth) {
        if (isSettings(window)) return window;
        if (depth == 0) return XCB_NONE;
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
        if (!tree) return XCB_NONE;
        xcb_window_t found = XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = settingsWithin(children[i], depth - 1);
        std::free(tree);
        return found;
    }

    bool isSettings(xcb_window_t window) {
        auto* p = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, wmPid_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours =
            p && xcb_get_property_value_length(p) == 4 &&
            *static_cast<uint32_t*>(xcb_get_property_value(p)) == static_cast<uint32_t>(pid_);
        std::free(p);
        if (!ours) return false;
        auto* n = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, wmName_, utf8_, 0, 64),
                                         nullptr);
        const bool named =
            n &&
            std::string(static_cast<const char*>(xcb_get_property_value(n)),
                        static_cast<size_t>(xcb_get_property_value_length(n))) == "Kestro Settings";
        std::free(n);
        return named;
    }

    xcb_connection_t* c_;
    pid_t pid_;
    xcb_atom_t wmPid_, wmName_, utf8_, close_;
};

}  // namespace

int main(int argc, char** argv) {
    const int warmRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    X11Rig rig;
    TrayPanel panel(rig);
    const auto icon = kestro::bench::startTrayDesktop(rig, panel);
    if (!icon) return 1;
    const pid_t pid = rig.kestro().pid();
    const int x = icon->x + icon->width / 2;
    const int y = icon->y + icon->height / 2;

    xcb_connection_t* c = xcb_connect(rig.display().c_str(), nullptr);
    Desktop desktop(c, pid);

    // One opening: the menu from the icon, then Up to Settings and Return. Returns the time from
    // the Return to the window mapped, with the window, or nothing when any step went unanswered.
    auto open = [&]() -> std::optional<std::pair<double, xcb_window_t>> {
        for (int attempt = 0; attempt < 3; ++attempt) {
            desktop.comeBackTo(x, y);
            desktop.click();
            if (!desktop.waitForMenu(5s)) continue;  // now and then a click goes unanswered
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (int i = 0; i < 4; ++i) desktop.key(kUp);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            desktop.drain();
            const auto t0 = Clock::now();
            desktop.key(kReturn);
            const xcb_window_t window = desktop.waitForSettings(5s);
            if (!window) return std::nullopt;
            return std::pair{std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                             window};
        }
        return std::nullopt;
    };
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };

    desktop.moveTo(x, y);
    settle();
    const Memory before = memoryOf(pid);

    const auto cold = open();
    if (!cold) {
        std::fprintf(stderr, "the settings window never opened\n%s\n", rig.kestroLog().c_str());
        return 1;
    }
    settle();
    const Memory whileOpen = memoryOf(pid);
    if (!desktop.close(cold->second, 5s)) {
        std::fprintf(stderr, "the settings window did not close\n");
        return 1;
    }
    settle();
    const Memory afterClose = memoryOf(pid);

    std::vector<double> warm;
    for (int i = 0; i < warmRounds; ++i) {
        const auto round = open();
        if (!round) {
            std::fprintf(stderr, "warm round %d: the settings window never opened\n", i + 1);
            continue;
        }
        warm.push_back(round->first);
        settle();
        if (!desktop.close(round->second, 5s)) {
            std::fprintf(stderr, "warm round %d: the settings window did not close\n", i + 1);
            return 1;
        }
    }
    settle();
    const Memory afterWarm = memoryOf(pid);
    xcb_disconnect(c);

    std::printf("Return on \"Settings…\" to the settings window mapped: cold %.1f ms\n",
                cold->first);
    if (!warm.empty()) {
        std::vector<double> sorted = warm;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  warm over %zu of %d rounds: median %.1f ms, min %.1f ms, max %.1f ms (",
                    warm.size(), warmRounds, sorted[sorted.size() / 2], sorted.front(),
                    sorted.back());
        for (size_t i = 0; i < warm.size(); ++i) std::printf("%s%.1f", i ? ", " : "", warm[i]);
        std::printf(")\n");
    }
    std::printf("kestro memory (RSS / PSS KiB):\n");
    std::printf("  before the first opening     %7ld / %7ld\n", before.rssKiB, before.pssKiB);
    std::printf("  while the window is open     %7ld / %7ld\n", whileOpen.rssKiB, whileOpen.pssKiB);
    std::printf("  after it is closed           %7ld / %7ld\n", afterClose.rssKiB,
                afterClose.pssKiB);
    std::printf(
        "  after %d warm rounds          %7ld / %7ld (%+ld KiB RSS since the first "
        "close)\n",
        warmRounds, afterWarm.rssKiB, afterWarm.pssKiB, afterWarm.rssKiB - afterClose.rssKiB);
    std::printf("kestro RSS by kind (anonymous / mapped files / shared memory, KiB):\n");
    for (const auto& [when, m] : {std::pair{"before the first opening", before},
                                  {"while the window is open", whileOpen},
                                  {"after it is closed", afterClose},
                                  {"after the warm rounds", afterWarm}})
        std::printf("  %-28s %7ld / %7ld / %7ld\n", when, m.anonKiB, m.fileKiB, m.shmemKiB);
    // A closed window should cost nothing: the goal is at most 1.15 times the level before.
    std::printf(
        "  RSS after the close / before the first opening: %.2f (after the warm rounds "
        "%.2f)\n",
        double(afterClose.rssKiB) / double(before.rssKiB),
        double(afterWarm.rssKiB) / double(before.rssKiB));
    return warm.size() == static_cast<size_t>(warmRounds) ? 0 : 1;
}
