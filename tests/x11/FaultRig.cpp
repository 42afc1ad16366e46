/*
 * Changes a running X desktop in two ways: by xcb requests on the rig's own connection, and by
 * child processes such as xrandr, xdotool, a window manager or kestro, started with an environment
 * built here. Children talk to the server over connections of their own, so several helpers poll
 * the server's state with waitUntil before they report success. Child output goes to fixed file
 * names in the rig's directory, so a later run of the same kind uses the same files.
 */
#include "FaultRig.h"

#include <X11/keysym.h>
#include <sys/stat.h>
#include <xcb/randr.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#ifndef KESTRO_EXECUTABLE
#define KESTRO_EXECUTABLE "kestro"
#endif

extern char** environ;

namespace kestro::x11test {
namespace {

// xcb hands out replies and errors as malloc memory that the caller must release with free, not
// delete.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> own(T* p) {
    return Reply<T>(p, &std::free);
}

// Returns the whole assignment, prefix included, as an environment list needs it. startKestroWith
// cuts off the five characters of "PATH=" for its map.
std::string pathVariable() {
    const char* path = std::getenv("PATH");
    return "PATH=" + std::string(path ? path : "/usr/bin:/bin");
}

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
    // The 0 is only_if_exists, so an unknown name creates a new atom instead of giving XCB_NONE.
    auto r = own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return r ? r->atom : XCB_NONE;
}

// The window named on the root must name itself in the same property. A property left on the root
// by a window manager that has gone fails this second look and counts as none.
xcb_window_t supportingCheck(X11Rig& rig) {
    auto check = rig.cardinals(rig.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty() || !check[0]) return XCB_NONE;
    auto self = rig.cardinals(check[0], "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0] ? check[0] : XCB_NONE;
}

}  // namespace

bool runTool(X11Rig& rig, std::vector<std::string> argv, std::string* output) {
    ChildProcess::Options o;
    o.argv = std::move(argv);
    o.environment = std::vector<std::string>{"DISPLAY=" + rig.display(), pathVariable()};
    const auto out = rig.directory() / "tool.out";
    // The previous tool's output goes first, so that a tool that never starts can't appear to have
    // printed it.
    std::filesystem::remove(out);
    o.stdoutPath = out;
    o.stderrPath = rig.directory() / "tool.err";
    ChildProcess tool(std::move(o));
    const bool ok = tool.waitForExit(20s) && tool.waitStatus() == 0;
    // The output is filled in on failure too, and is empty if no file was written.
    if (output) {
        std::ifstream in(out);
        std::ostringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    return ok;
}

// A failed delete is ignored, since the name may not exist yet. If xrandr then fails, an old
// monitor of that name may already be gone.
bool setMonitor(X11Rig& rig, const std::string& name, const Frame& frame, bool primary,
                bool onScreenOutput) {
    // Through xrandr: libxcb's own SetMonitor request trips over its length check. An output
    // belongs to one monitor at a time, so the old monitor of that name goes first.
    deleteMonitorNow(rig, name);
    // xrandr takes pixels/millimetres for each side; a quarter of the pixels serves as the
    // millimetres. A 1920x1080 frame at 0,0 gives "1920/480x1080/270+0+0".
    const std::string geometry =
        std::to_string(frame.width) + "/" + std::to_string(frame.width / 4) + "x" +
        std::to_string(frame.height) + "/" + std::to_string(frame.height / 4) + "+" +
        std::to_string(frame.x) + "+" + std::to_string(frame.y);
    // The leading asterisk is xrandr's mark for the primary monitor and is not part of the name.
    return runTool(rig, {"xrandr", "--setmonitor", (primary ? "*" : "") + name, geometry,
                         onScreenOutput ? "screen" : "none"});
}

bool deleteMonitorNow(X11Rig& rig, const std::string& name) {
    xcb_connection_t* c = rig.connection();
    // The checked request waits for the server's answer, so the monitor is gone by the time this
    // returns true.
    auto error =
        own(xcb_request_check(c, xcb_randr_delete_monitor_checked(c, rig.root(), intern(c, name))));
    return !error;
}

bool monitorsAre(X11Rig& rig, const std::vector<Frame>& frames) {
    return waitUntil([&] {
        auto now = rig.monitors();
        // The server's listing order doesn't matter, but only x is compared, so the expected
        // frames should differ in x. An extra monitor makes the lists unequal.
        std::sort(now.begin(), now.end(), [](const Frame& a, const Frame& b) { return a.x < b.x; });
        auto want = frames;
        std::sort(want.begin(), want.end(),
                  [](const Frame& a, const Frame& b) { return a.x < b.x; });
        return now == want;
    });
}

void pressWithCurrentKeymap(X11Rig& rig, uint32_t keysym, uint16_t modifiers) {
    xcb_connection_t* c = rig.connection();
    // A fresh symbol table for each call is what makes a keymap change since the last press count.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    auto code = [&](uint32_t sym) {
        // The list is allocated for the caller and is null when no key carries the symbol; the
        // code is then 0. Of several keys, the first is used.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
        xcb_keycode_t k = codes ? codes[0] : 0;
        std::free(codes);
        return k;
    };
    // Only Control, Mod1 and Mod4 become key presses here; other modifier bits are dropped.
    std::vector<xcb_keycode_t> mods;
    if (modifiers & XCB_MOD_MASK_CONTROL) mods.push_back(code(XK_Control_L));
    if (modifiers & XCB_MOD_MASK_1) mods.push_back(code(XK_Alt_L));
    if (modifiers & XCB_MOD_MASK_4) mods.push_back(code(XK_Super_L));
    auto fake = [&](uint8_t type, xcb_keycode_t k) {
        xcb_test_fake_input(c, type, k, XCB_CURRENT_TIME, rig.root(), 0, 0, 0);
    };
    // Modifiers go down before the key so that its press event carries their state, and come up
    // afterwards in reverse order.
    for (auto m : mods) fake(XCB_KEY_PRESS, m);
    fake(XCB_KEY_PRESS, code(keysym));
    fake(XCB_KEY_RELEASE, code(keysym));
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
    xcb_key_symbols_free(symbols);
    rig.sync();
}

std::filesystem::path kestroHome(X11Rig& rig) {
    return rig.directory() / "kestro-home";
}

bool startKestroWith(X11Rig& rig,
                     const std::map<std::string, std::optional<std::string>>& overrides,
                     bool waitForHotKeys) {
    const auto home = kestroHome(rig);
    std::error_code ec;
    std::filesystem::create_directories(home / ".config", ec);
    // A runtime directory has to be open to its owner alone, and create_directories follows the
    // umask, hence the explicit mode.
    const auto runtime = rig.directory() / "kestro-run";
    std::filesystem::create_directories(runtime, ec);
    ::chmod(runtime.c_str(), 0700);
    std::map<std::string, std::string> env = {
        {"PATH", pathVariable().substr(5)},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"KESTRO_INSTANCE_DIR", (runtime / "kestro").string()},
        {"DISPLAY", rig.display()},
        {"LANG", "C.UTF-8"},
        {"LANGUAGE", "en"},
        {"NO_AT_BRIDGE", "1"},
        {"QT_QPA_PLATFORM", "xcb"},
    };
    // Sanitizer options and the trace switch pass from the test's own environment to kestro; its
    // other variables don't, apart from PATH.
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const auto eq = v.find('=');
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "KESTRO_TRACE"})
            if (v.substr(0, eq) == keep) env[keep] = v.substr(eq + 1);
    }
    // Applied last, so an override wins over both the defaults and the variables kept above. An
    // empty string sets an empty variable; only nullopt removes it.
    for (const auto& [name, value] : overrides) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    ChildProcess::Options o;
    o.argv = {KESTRO_EXECUTABLE};
    o.environment.emplace();
    for (const auto& [name, value] : env) o.environment->push_back(name + "=" + value);
    o.stdoutPath = rig.directory() / "kestro.out";
    o.stderrPath = rig.directory() / "kestro.err";
    // The process belongs to the rig from here on, even when this function later returns false.
    rig.kestro() = ChildProcess(std::move(o));
    if (!rig.kestro().started() || !rig.waitForKestroLog("Kestro: launched", 15s)) return false;
    if (!waitForHotKeys) return true;
    // A grab on Control+Alt+BackSpace stands for all the hot keys. If the overrides lead to a
    // setup without that shortcut, pass waitForHotKeys as false, or this wait runs out after 10
    // seconds.
    return waitUntil(
        [&] {
            return rig.keyIsGrabbedElsewhere(XK_BackSpace, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        },
        10s);
}

ChildProcess replaceWindowManager(X11Rig& rig, WindowManagerKind kind, std::string& error) {
    // Read before the new manager starts, because the takeover is recognised by the check window
    // changing from this one.
    const xcb_window_t before = supportingCheck(rig);
    const auto home = rig.directory() / "wm-home";
    std::vector<std::string> env = {pathVariable(),
                                    "HOME=" + home.string(),
                                    "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                    "DISPLAY=" + rig.display(),
                                    "LANG=C.UTF-8",
                                    "NO_AT_BRIDGE=1"};
    if (std::filesystem::exists(rig.directory() / "bus"))
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (rig.directory() / "bus").string());
    ChildProcess::Options o;
    o.environment = env;
    if (kind == WindowManagerKind::openbox) {
        const auto rc = writeOpenboxConfig(home);
        o.argv = {"openbox", "--replace", "--config-file", rc.string()};
    } else {
        // The xfconf settings and the session bus are the ones the rig set up for xfwm4.
        o.argv = {"xfwm4", "--replace", "--compositor=off", "--sm-client-disable"};
    }
    o.stdoutPath = rig.directory() / "wm-replacement.out";
    o.stderrPath = rig.directory() / "wm-replacement.err";
    // The process is returned on failure as well, with the reason in error. Success doesn't clear
    // error, so the caller should pass it in empty.
    ChildProcess manager(std::move(o));
    if (!manager.started()) {
        error = manager.startError();
        return manager;
    }
    if (!waitUntil(
            [&] {
                const xcb_window_t now = supportingCheck(rig);
                // An exit of the new manager also ends the wait, so a crash doesn't cost the full
                // 15 seconds; the running() test after it tells the two outcomes apart.
                return (now != XCB_NONE && now != before) || !manager.running();
            },
            15s) ||
        !manager.running()) {
        error = "the new window manager did not take over: " + manager.readStderr();
        return manager;
    }
    return manager;
}

bool xdotool(X11Rig& rig, std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return runTool(rig, std::move(args));
}

std::pair<int, int> pointer(X11Rig& rig) {
    xcb_connection_t* c = rig.connection();
    auto r = own(xcb_query_pointer_reply(c, xcb_query_pointer(c, rig.root()), nullptr));
    // A failed query gives -1,-1, which is no position on the root window.
    return {r ? r->root_x : -1, r ? r->root_y : -1};
}

bool moveTo(X11Rig& rig, int x, int y) {
    // The server keeps the pointer on the screen, so a target outside it is never matched.
    return xdotool(rig, {"mousemove", std::to_string(x), std::to_string(y)}) && waitUntil([&] {
               return pointer(rig) == std::pair{x, y};
           });
}

bool dragTo(X11Rig& rig, int x, int y) {
    auto [px, py] = pointer(rig);
    while (px != x || py != y) {
        // Each axis moves by at most 15 pixels a step: from 0,0 to 40,10 the steps are 15,10 then
        // 15,0 then 10,0. With the pointer already on the target, nothing is sent.
        const int dx = std::clamp(x - px, -15, 15);
        const int dy = std::clamp(y - py, -15, 15);
        px += dx;
        py += dy;
        // The "--" keeps a negative offset from being read as an option.
        if (!xdotool(rig, {"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)}))
            return false;
        if (!waitUntil([&] { return pointer(rig) == std::pair{px, py}; })) return false;
    }
    return true;
}

std::vector<xcb_window_t> overlaysOf(X11Rig& rig, int pid) {
    xcb_connection_t* c = rig.connection();
    std::vector<xcb_window_t> out;
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, rig.root()), nullptr));
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Only direct children of the root are looked at, and the server lists them from bottom to
    // top, so the result is in stacking order.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto a = own(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        // A window may be destroyed after the tree was read; its attributes are then null and it
        // is skipped.
        const bool shown = a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
        const auto owner = rig.cardinals(children[i], "_NET_WM_PID");
        if (shown && !owner.empty() && static_cast<int>(owner[0]) == pid)
            out.push_back(children[i]);
    }
    return out;
}

}  // namespace kestro::x11test
