// Faults on a running desktop: monitors that come, go and change size, a new keyboard map, a new
// window manager, a window that closes mid-drag, clients that break the rules, a defaults file
// that is damaged or cannot be written, and a nonsense environment. After each, kestro must still
// run, a shortcut must still lay out a window, anything it refused must be said in one line of its
// log, and no stored setting may be lost.

#include <X11/keysym.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>

#include "FaultRig.h"
#include "Files.h"
#include "RigTest.h"
#include "Unwritable.h"

#ifndef KESTRO_HOSTILE_CLIENT
#define KESTRO_HOSTILE_CLIENT "kestro_hostile_client"
#endif

namespace kestro::x11test {
namespace {

namespace fs = std::filesystem;

// Two monitors side by side, each as tall as the screen, so the docks cut every one the same way.
constexpr int kScreenHeight = 900;
const Frame kLeft{0, 0, 720, 900}, kRight{720, 0, 720, 900};
const std::vector<std::string> kTwoMonitors = {"*L 720/190x900/238+0+0 screen",
                                               "R 720/190x900/238+720+0 none"};

// Settings a user has stored: an ignored application (observable: its windows do not move) and a
// key of a newer version that this one must carry along.
const std::string kStoredDefaults =
    R"({"ignoredBundleIDs": ["XTerm"], "kestroLaterVersion": {"kept": [1, 2]}})";

// The files kestro moved aside in the configuration directory.
std::vector<fs::path> setAside(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().starts_with("defaults.json.corrupt-"))
            out.push_back(e.path());
    return out;
}

size_t countLines(const std::string& log, const std::string& pattern) {
    const std::regex re(pattern);
    std::istringstream in(log);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += std::regex_search(line, re);
    return n;
}

class FaultTest;

struct Desktop {
    WindowManagerKind manager = WindowManagerKind::openbox;
    std::vector<std::string> monitors;  // as xrandr --setmonitor takes them; none: one screen
    std::optional<std::string> defaults = kStoredDefaults;
    std::map<std::string, std::optional<std::string>> environment;  // changed for kestro
};

struct FaultCase {
    std::string name;
    Desktop desktop;
    // Does the damage and checks what is particular to it; the common checks follow.
    std::function<void(FaultTest&)> inflict;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultTest : public RigTest, public ::testing::WithParamInterface<FaultCase> {
public:
    void TearDown() override {
        replacement_.terminate();
        hostile_.terminate();
        RigTest::TearDown();
    }

    X11Rig& rig() { return *rig_; }
    fs::path configDir() { return kestroHome(*rig_) / ".config/kestro"; }

    void start(const Desktop& d) {
        X11Rig& r = makeRig();
        ASSERT_TRUE(r.startServer()) << r.error();
        ASSERT_TRUE(r.startWindowManager(d.manager)) << r.error();
        ASSERT_TRUE(r.addDocks(kTopDock, kBottomDock)) << r.error();
        if (!d.monitors.empty()) {
            ASSERT_TRUE(r.setMonitors(d.monitors)) << r.error();
        }
        if (d.defaults) {
            fs::create_directories(configDir());
            std::ofstream(configDir() / "defaults.json") << *d.defaults;
        }
        ASSERT_TRUE(startKestroWith(r, d.environment)) << "kestro did not start:\n"
                                                       << r.kestroLog();
    }

    xcb_window_t xlogoAt(int x, int y) {
        const std::string geometry = "200x150+" + std::to_string(x) + "+" + std::to_string(y);
        xcb_window_t w = rig_->startClient({"xlogo", "-geometry", geometry}, "xlogo");
        EXPECT_NE(w, XCB_NONE) << rig_->error();
        return w;
    }

    // Takes the window by the middle of its title bar and drags it into the top-left corner, where
    // kestro shows its preview; the button stays down. Call under ASSERT_NO_FATAL_FAILURE.
    void dragIntoTopLeft(xcb_window_t w) {
        X11Rig& rig = *rig_;
        const auto start = rig.visibleFrame(w);
        const auto extents = rig.cardinals(w, "_NET_FRAME_EXTENTS");
        ASSERT_TRUE(start && extents.size() == 4);
        ASSERT_TRUE(moveTo(rig, start->x + start->width / 2, start->y + int(extents[2]) / 2));
        ASSERT_TRUE(xdotool(rig, {"mousedown", "1"}));
        ASSERT_TRUE(dragTo(rig, 10, 10));
        const int pid = rig.kestro().pid();
        EXPECT_TRUE(waitUntil([&] { return overlaysOf(rig, pid).size() == 1; })) << "no preview";
    }

    // The work area of the monitor under the window's centre: the monitor less the two docks.
    Frame workAreaOf(xcb_window_t window) {
        auto f = rig_->visibleFrame(window);
        const int cx = f ? f->x + f->width / 2 : 0, cy = f ? f->y + f->height / 2 : 0;
        Frame m{0, 0, kWidth, kHeight};
        for (const Frame& mon : rig_->monitors())
            if (cx >= mon.x && cx < mon.x + mon.width && cy >= mon.y && cy < mon.y + mon.height)
                m = mon;
        return {m.x, kTopDock, m.width, kHeight - kTopDock - kBottomDock};
    }

    void pressKey(const std::string& action) {
        const Shortcut& s = shortcut(action);
        pressWithCurrentKeymap(*rig_, s.keysym, s.modifiers);
    }

    ::testing::AssertionResult lays(xcb_window_t window, const std::string& action,
                                    const Frame& workArea) {
        pressKey(action);
        return frameBecomes(window, expectedRegion(action, workArea, kHeight));
    }

    // A window of an ignored application stays where it is.
    void expectIgnored(xcb_window_t window) {
        const auto before = rig_->visibleFrame(window);
        pressKey("leftHalf");
        EXPECT_TRUE(staysTrue([&] { return rig_->visibleFrame(window) == before; }, 700ms))
            << "the stored ignore list was lost";
    }

    void restartKestro() {
        rig_->kestro().terminate();
        logMark_ = rig_->kestroLog().size();
        ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    }
    std::string logSinceRestart() { return rig_->kestroLog().substr(logMark_); }

    using RigTest::frameBecomes;

    ChildProcess replacement_;
    ChildProcess hostile_;
    size_t logMark_ = 0;
    // Set by the faults that replace the defaults file themselves; they check what is left.
    bool defaultsDamaged_ = false;
};

TEST_P(FaultTest, KestroKeepsWorkingAndKeepsTheSettings) {
    const FaultCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.desktop));
    ASSERT_NO_FATAL_FAILURE(c.inflict(*this));

    ASSERT_TRUE(rig_->kestro().running()) << "kestro is gone";
    const xcb_window_t window = xlogoAt(200, 300);
    ASSERT_NE(window, XCB_NONE);
    EXPECT_TRUE(lays(window, "leftHalf", workAreaOf(window)));
    EXPECT_TRUE(rig_->kestro().running());
    if (!defaultsDamaged_) {
        EXPECT_EQ(readFile(configDir() / "defaults.json"), kStoredDefaults)
            << "the stored settings changed";
    }
}

// ---- Monitors ----

void monitorAdded(FaultTest& t) {
    const xcb_window_t w = t.xlogoAt(100, 300);
    ASSERT_TRUE(setMonitor(t.rig(), "L", kLeft, true, true));
    ASSERT_TRUE(setMonitor(t.rig(), "R", kRight, false, false));
    ASSERT_TRUE(monitorsAre(t.rig(), {kLeft, kRight}));
    EXPECT_TRUE(t.lays(w, "rightHalf", {0, 25, 720, 805})) << "the new monitor was not seen";
}

void monitorRemoved(FaultTest& t) {
    const xcb_window_t w = t.xlogoAt(900, 300);
    ASSERT_TRUE(deleteMonitorNow(t.rig(), "R"));
    ASSERT_TRUE(monitorsAre(t.rig(), {kLeft}));
    // The window now lies on no monitor: the one that is left takes it.
    EXPECT_TRUE(t.lays(w, "leftHalf", {0, 25, 720, 805}));
}

void monitorResized(FaultTest& t) {
    const xcb_window_t w = t.xlogoAt(100, 300);
    ASSERT_TRUE(setMonitor(t.rig(), "L", {0, 0, 1000, 900}, true, true));
    ASSERT_TRUE(setMonitor(t.rig(), "R", {1000, 0, 440, 900}, false, false));
    ASSERT_TRUE(monitorsAre(t.rig(), {{0, 0, 1000, 900}, {1000, 0, 440, 900}}));
    EXPECT_TRUE(t.lays(w, "rightHalf", {0, 25, 1000, 805}));
}

// The monitor goes while the command's second, delayed write is still to come.
void monitorRemovedBeforeTheSecondWrite(FaultTest& t) {
    const xcb_window_t w = t.xlogoAt(900, 300);
    const auto before = t.rig().visibleFrame(w);
    t.pressKey("leftHalf");
    ASSERT_TRUE(waitUntil([&] { return t.rig().visibleFrame(w) != before; }, 3s));
    ASSERT_TRUE(deleteMonitorNow(t.rig(), "R"));
    ASSERT_TRUE(setMonitor(t.rig(), "L", {0, 0, 1440, 900}, true, true));
    ASSERT_TRUE(monitorsAre(t.rig(), {{0, 0, 1440, 900}}));
    EXPECT_TRUE(staysTrue([&] { return t.rig().kestro().running(); }, 300ms));
    EXPECT_TRUE(t.lays(w, "rightHalf", {0, 25, 1440, 805}));
}

// The monitors split while the preview shows; the release snaps into the new layout.
void monitorsChangeDuringADrag(FaultTest& t) {
    X11Rig& rig = t.rig();
    const xcb_window_t w = t.xlogoAt(300, 250);
    ASSERT_NO_FATAL_FAILURE(t.dragIntoTopLeft(w));
    const int pid = rig.kestro().pid();

    ASSERT_TRUE(setMonitor(rig, "L", kLeft, true, true));
    ASSERT_TRUE(setMonitor(rig, "R", kRight, false, false));
    ASSERT_TRUE(monitorsAre(rig, {kLeft, kRight}));
    ASSERT_TRUE(dragTo(rig, 12, 12));
    ASSERT_TRUE(xdotool(rig, {"mouseup", "1"}));
    EXPECT_TRUE(waitUntil([&] { return overlaysOf(rig, pid).empty(); })) << "the preview stays";
    EXPECT_TRUE(t.frameBecomes(w, expectedRegion("topLeft", {0, 25, 720, 805}, kScreenHeight)));
}

// ---- Keyboard map ----

// `keysMove`: the layout puts letters of the shortcuts on other keys, so kestro must grab anew.
std::function<void(FaultTest&)> keyboardMap(std::vector<std::string> setxkbmap, bool keysMove) {
    return [setxkbmap, keysMove](FaultTest& t) {
        const xcb_window_t w = t.xlogoAt(100, 300);
        std::vector<std::string> argv = {"setxkbmap"};
        argv.insert(argv.end(), setxkbmap.begin(), setxkbmap.end());
        ASSERT_TRUE(runTool(t.rig(), argv)) << "setxkbmap failed";
        if (keysMove) {
            ASSERT_TRUE(t.rig().waitForKestroLog("Kestro: keyboard map changed"))
                << "kestro did not notice the new keyboard map";
            EXPECT_EQ(countLines(t.rig().kestroLog(), "keyboard map changed.* 0 refused"), 1u)
                << t.rig().kestroLog();
        }
        const Frame area{0, 25, 1440, 805};
        // The shortcuts follow the letters, wherever the layout puts them.
        EXPECT_TRUE(t.lays(w, "topLeft", area));
        EXPECT_TRUE(t.lays(w, "centerThird", area));
        EXPECT_TRUE(t.lays(w, "rightHalf", area));
    };
}

// ---- Window manager ----

void windowManagerReplaced(FaultTest& t) {
    X11Rig& rig = t.rig();
    const xcb_window_t w = t.xlogoAt(100, 300);
    const Frame area{0, 25, 1440, 805};
    for (auto kind : {WindowManagerKind::openbox, WindowManagerKind::xfwm4}) {
        std::string error;
        t.replacement_ = replaceWindowManager(rig, kind, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(waitUntil([&] { return rig.activate(w); }, 10s)) << rig.error();
        ASSERT_TRUE(waitUntil([&] {
            auto wa = rig.cardinals(rig.root(), "_NET_WORKAREA");
            return wa.size() >= 4 && wa[1] == 25 && wa[3] == 805;
        })) << "the new manager did not take the docks";
        EXPECT_TRUE(t.lays(w, kind == WindowManagerKind::openbox ? "rightHalf" : "topHalf", area))
            << "under the replacement window manager";
    }
}

// ---- Windows ----

// More windows than a property is usually read in one go: the active one is on top, at the end of
// the stacking list.
// The processor time a process has used, in milliseconds; 0 when it cannot be read.
long cpuMilliseconds(int pid) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (text.rfind(')') == std::string::npos) return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return (user + system) * 1000 / ::sysconf(_SC_CLK_TCK);
}

void moreThanAThousandWindows(FaultTest& t) {
    X11Rig& rig = t.rig();
    const xcb_window_t w = t.xlogoAt(100, 300);
    const long cpuBefore = cpuMilliseconds(rig.kestro().pid());
    const auto created = std::chrono::steady_clock::now();
    xcb_connection_t* c = xcb_connect(rig.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    constexpr int kWindows = 1100;
    for (int i = 0; i < kWindows; ++i) {
        const xcb_window_t filler = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, filler, screen->root, int16_t(40 + i % 900),
                          int16_t(60 + i % 500), 60, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        // A position of the user's own spares the window manager a search for a free place.
        xcb_size_hints_t hints{};
        xcb_icccm_size_hints_set_position(&hints, 1, 40 + i % 900, 60 + i % 500);
        xcb_icccm_set_wm_normal_hints(c, filler, &hints);
        xcb_icccm_set_wm_class(c, filler, sizeof("filler\0KestroFiller"), "filler\0KestroFiller");
        xcb_map_window(c, filler);
    }
    xcb_flush(c);
    const auto count = [&] {
        auto* r = xcb_get_property_reply(
            rig.connection(),
            xcb_get_property(rig.connection(), 0, rig.root(), rig.atom("_NET_CLIENT_LIST"),
                             XCB_ATOM_WINDOW, 0, 1 << 16),
            nullptr);
        const int n = r ? xcb_get_property_value_length(r) / 4 : 0;
        std::free(r);
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return count() > kWindows; }, 120s));
    // The window manager may be busy placing them for a while.
    ASSERT_TRUE(waitUntil([&] { return rig.activate(w); }, 120s)) << rig.error();
    const auto pressed = std::chrono::steady_clock::now();
    const xcb_window_t activeAtPress = rig.activeWindow();
    t.pressKey("rightHalf");
    // A window manager that has just placed a thousand windows on a busy machine takes its time
    // with the move too: the deadline is generous, the test ends as soon as the frame is there.
    EXPECT_TRUE(
        t.frameBecomes(w, expectedRegion("rightHalf", {0, 25, 1440, 805}, kScreenHeight), 60s));
    std::cout << "kestro used " << cpuMilliseconds(rig.kestro().pid()) - cpuBefore
              << " ms of processor time in the "
              << std::chrono::duration_cast<std::chrono::milliseconds>(pressed - created).count()
              << " ms the windows took to come; ";
    std::cout << "the frame came "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - pressed)
                     .count()
              << " ms after the key, among " << count() << " windows; active at the press 0x"
              << std::hex << activeAtPress << ", now 0x" << rig.activeWindow() << ", the window 0x"
              << w << std::dec << std::endl;
    // With KESTRO_TRACE set, how many requests kestro had sent by the press (the last one; the
    // rig pressed one as kestro started).
    const std::string log = rig.kestroLog();
    const auto press = log.rfind("hot key 2 pressed at request ");
    if (press != std::string::npos)
        std::cout << "kestro: " << log.substr(press, log.find('\n', press) - press) << std::endl;
    // The rig looks for new clients among the first entries of the list only: close them.
    xcb_disconnect(c);
    EXPECT_TRUE(waitUntil([&] { return count() < 10; }, 60s));
}

void windowClosedMidDrag(FaultTest& t) {
    X11Rig& rig = t.rig();
    const xcb_window_t w = t.xlogoAt(300, 250);
    ASSERT_NO_FATAL_FAILURE(t.dragIntoTopLeft(w));
    const int pid = rig.kestro().pid();
    rig.killClient(w);
    ASSERT_TRUE(dragTo(rig, 30, 30));
    ASSERT_TRUE(xdotool(rig, {"mouseup", "1"}));
    EXPECT_TRUE(waitUntil([&] { return overlaysOf(rig, pid).empty(); })) << "the preview stays";
}

// A client that sets what no well-behaved one does. Every command is tried on it. It is started
// here rather than by the rig, whose frame arithmetic would trip over the bogus extents.
std::function<void(FaultTest&)> hostileClient(std::string hostility) {
    return [hostility](FaultTest& t) {
        X11Rig& rig = t.rig();
        ChildProcess::Options o;
        o.argv = {KESTRO_HOSTILE_CLIENT, "kestro-hostile", hostility};
        o.environment = std::vector<std::string>{"DISPLAY=" + rig.display()};
        o.stderrPath = rig.directory() / "hostile.err";
        t.hostile_ = ChildProcess(std::move(o));
        xcb_window_t w = XCB_NONE;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (xcb_window_t c : rig.clientList())
                    if (rig.wmClass(c).value_or("").starts_with("kestro-hostile/") &&
                        rig.isViewable(c))
                        w = c;
                return w != XCB_NONE;
            },
            10s))
            << "the hostile client showed no window: " << t.hostile_.readStderr();
        ASSERT_TRUE(rig.activate(w)) << rig.error();
        for (const auto& s : allShortcuts()) {
            t.pressKey(s.action);
            ASSERT_TRUE(rig.kestro().running()) << "after " << s.action;
        }
        EXPECT_TRUE(staysTrue([&] { return rig.kestro().running(); }, 500ms));
        t.hostile_.terminate();
    };
}

// ---- The defaults file ----

// The file is damaged while kestro runs; kestro reads it again at its next start.
std::function<void(FaultTest&)> defaultsReplaced(std::function<void(const fs::path&)> damage,
                                                 std::function<void(FaultTest&)> afterRestart) {
    return [damage, afterRestart](FaultTest& t) {
        t.defaultsDamaged_ = true;
        damage(t.configDir() / "defaults.json");
        const xcb_window_t w = t.xlogoAt(100, 300);
        EXPECT_TRUE(t.lays(w, "rightHalf", {0, 25, 1440, 805}));
        ASSERT_NO_FATAL_FAILURE(t.restartKestro());
        afterRestart(t);
    };
}

// A refused file: one line about it, and its content kept beside under another name.
void refusedAndSetAside(FaultTest& t, const std::function<void(const fs::path&)>& contentKept) {
    EXPECT_EQ(countLines(t.logSinceRestart(), "^Kestro: defaults file "), 1u)
        << t.logSinceRestart();
    const auto aside = setAside(t.configDir());
    ASSERT_EQ(aside.size(), 1u);
    contentKept(aside.front());
}

const char kGarbage[] = "\x00\xff{\"ignoredBundleIDs\": [tru";

void garbage(const fs::path& file) {
    const fs::path temp = file.string() + ".new";
    std::ofstream(temp, std::ios::binary).write(kGarbage, sizeof kGarbage - 1);
    fs::rename(temp, file);
}

void directory(const fs::path& file) {
    fs::remove(file);
    fs::create_directory(file);
    std::ofstream(file / "inside") << "kept";
}

void symlinkLoop(const fs::path& file) {
    fs::remove(file);
    fs::create_symlink(file.filename(), file);
}

void readOnlyDefaults(FaultTest& t) {
    const fs::path file = t.configDir() / "defaults.json";
    Unwritable fileGuard(file), dirGuard(t.configDir());
    if (!fileGuard.holds() || !dirGuard.holds())
        GTEST_SKIP() << "cannot make a file unwritable here";
    const xcb_window_t w = t.xlogoAt(100, 300);
    EXPECT_TRUE(t.lays(w, "rightHalf", {0, 25, 1440, 805}));
    ASSERT_NO_FATAL_FAILURE(t.restartKestro());
    EXPECT_EQ(countLines(t.logSinceRestart(), "defaults"), 0u) << t.logSinceRestart();
    EXPECT_EQ(readFile(file), kStoredDefaults);
    const xcb_window_t xterm =
        t.rig().startClient({"xterm", "-geometry", "60x10+500+300"}, "XTerm");
    ASSERT_NE(xterm, XCB_NONE) << t.rig().error();
    t.expectIgnored(xterm);
}

// HOME and everything under it cannot be written; what is stored there still counts.
void homeUnwritable(FaultTest& t) {
    const fs::path home = kestroHome(t.rig());
    t.rig().kestro().terminate();
    Unwritable config(t.configDir()), dotConfig(home / ".config"), homeGuard(home);
    if (!config.holds() || !dotConfig.holds() || !homeGuard.holds())
        GTEST_SKIP() << "cannot make a directory unwritable here";
    t.logMark_ = t.rig().kestroLog().size();
    ASSERT_TRUE(startKestroWith(t.rig(), {{"XDG_CONFIG_HOME", std::nullopt},
                                          {"XDG_CACHE_HOME", std::nullopt},
                                          {"XDG_DATA_HOME", std::nullopt}}))
        << t.rig().kestroLog();
    const xcb_window_t xterm =
        t.rig().startClient({"xterm", "-geometry", "60x10+500+300"}, "XTerm");
    ASSERT_NE(xterm, XCB_NONE) << t.rig().error();
    t.expectIgnored(xterm);
    EXPECT_EQ(readFile(t.configDir() / "defaults.json"), kStoredDefaults);
}

// A damaged file that cannot be moved aside: said once, and left exactly as it is.
void garbageInAnUnwritableDirectory(FaultTest& t) {
    t.defaultsDamaged_ = true;
    t.rig().kestro().terminate();
    garbage(t.configDir() / "defaults.json");
    Unwritable guard(t.configDir());
    if (!guard.holds()) GTEST_SKIP() << "cannot make a directory unwritable here";
    t.logMark_ = t.rig().kestroLog().size();
    ASSERT_TRUE(t.rig().startKestro()) << t.rig().error();
    EXPECT_EQ(countLines(t.logSinceRestart(), "^Kestro: defaults file .*could not be set aside"),
              1u)
        << t.logSinceRestart();
    EXPECT_EQ(readFile(t.configDir() / "defaults.json"),
              std::string(kGarbage, sizeof kGarbage - 1));
}

void nothingMore(FaultTest&) {}

const Desktop kOneMonitor{};

Desktop twoMonitors() {
    Desktop d;
    d.monitors = kTwoMonitors;
    return d;
}

Desktop managedBy(WindowManagerKind kind) {
    Desktop d;
    d.manager = kind;
    return d;
}

Desktop kestroEnvironment(std::map<std::string, std::optional<std::string>> environment) {
    Desktop d;
    d.environment = std::move(environment);
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Openbox, FaultTest,
    ::testing::Values(
        FaultCase{"monitorAdded", kOneMonitor, monitorAdded},
        FaultCase{"monitorRemoved", twoMonitors(), monitorRemoved},
        FaultCase{"monitorResized", twoMonitors(), monitorResized},
        FaultCase{"monitorRemovedBeforeTheSecondWrite", twoMonitors(),
                  monitorRemovedBeforeTheSecondWrite},
        FaultCase{"monitorsChangeDuringADrag", kOneMonitor, monitorsChangeDuringADrag},
        FaultCase{"keyboardMapGerman", kOneMonitor, keyboardMap({"-layout", "de"}, false)},
        FaultCase{"keyboardMapFrench", kOneMonitor, keyboardMap({"-layout", "fr"}, false)},
        FaultCase{"keyboardMapDvorak", kOneMonitor,
                  keyboardMap({"-layout", "us", "-variant", "dvorak"}, true)},
        FaultCase{"windowManagerReplaced", managedBy(WindowManagerKind::xfwm4),
                  windowManagerReplaced},
        FaultCase{"windowClosedMidDrag", kOneMonitor, windowClosedMidDrag},
        FaultCase{"moreThanAThousandWindows", kOneMonitor, moreThanAThousandWindows},
        FaultCase{"hugeClass", kOneMonitor, hostileClient("huge-class")},
        FaultCase{"latin1Class", kOneMonitor, hostileClient("latin1-class")},
        FaultCase{"unterminatedClass", kOneMonitor, hostileClient("unterminated-class")},
        FaultCase{"emptyClass", kOneMonitor, hostileClient("empty-class")},
        FaultCase{"negativeFrameExtents", kOneMonitor, hostileClient("negative-extents")},
        FaultCase{"frameExtentsLargerThanTheScreen", kOneMonitor, hostileClient("huge-extents")},
        FaultCase{"zeroSizeIncrements", kOneMonitor, hostileClient("zero-increments")},
        FaultCase{"minimumSizeAboveMaximum", kOneMonitor, hostileClient("min-above-max")},
        FaultCase{"windowIgnoresEveryMove", kOneMonitor, hostileClient("ignores-moves")},
        FaultCase{"defaultsReplacedByGarbage", kOneMonitor,
                  defaultsReplaced(garbage,
                                   [](FaultTest& test) {
                                       refusedAndSetAside(test, [](const fs::path& kept) {
                                           EXPECT_EQ(readFile(kept),
                                                     std::string(kGarbage, sizeof kGarbage - 1));
                                       });
                                   })},
        FaultCase{"defaultsReplacedByADirectory", kOneMonitor,
                  defaultsReplaced(directory,
                                   [](FaultTest& test) {
                                       refusedAndSetAside(test, [](const fs::path& kept) {
                                           EXPECT_EQ(readFile(kept / "inside"), "kept");
                                       });
                                   })},
        FaultCase{"defaultsReplacedBySymlinkLoop", kOneMonitor,
                  defaultsReplaced(symlinkLoop,
                                   [](FaultTest& test) {
                                       refusedAndSetAside(test, [](const fs::path& kept) {
                                           EXPECT_TRUE(fs::is_symlink(kept));
                                       });
                                   })},
        FaultCase{"defaultsReadOnly", kOneMonitor, readOnlyDefaults},
        FaultCase{"homeUnwritable", kOneMonitor, homeUnwritable},
        FaultCase{"garbageDefaultsInAnUnwritableDirectory", kOneMonitor,
                  garbageInAnUnwritableDirectory},
        FaultCase{"langIsNonsense",
                  kestroEnvironment(
                      {{"LANG", "xx_YY.NOPE@bogus"}, {"LANGUAGE", std::nullopt}, {"LC_ALL", "qq"}}),
                  nothingMore},
        FaultCase{
            "languageLooksLikeAPath",
            kestroEnvironment({{"LANGUAGE", "../../../..:/:%s%n:"}, {"LANG", "../../etc/passwd"}}),
            nothingMore}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return p.param.name; });

}  // namespace
}  // namespace kestro::x11test
