// Kestro on Plasma's Wayland session: a headless KWin with Xwayland and the tray watcher, real
// Qt 6 clients on Wayland and on Xwayland, the real kestro program, results read back through
// KWin itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <QImage>

#include "KWinRig.h"
#include "WorkAreaRegions.h"
#include "WorldProcesses.h"
#include "XDisplays.h"
#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceServer.h"

namespace kestro::kwintest {
namespace {

// Linux key codes for the fake keyboard.
constexpr int kLeftCtrl = 29, kLeftAlt = 56, kLeft = 105, kRight = 106;

Frame expectedRegion(const std::string& region, const Frame& a) {
    const auto r = testsupport::expectedRegion(region, a.x, a.y, a.width, a.height);
    return {r.x, r.y, r.width, r.height};
}

const auto& kCommands = testsupport::kRegionCommands;

// Whether nothing listens on X display `display`'s abstract socket, which no file shows: a
// process left behind holding it keeps the number from the next server.
bool abstractXSocketFree(const std::string& display) {
    const std::string name = std::string(testsupport::kXSocketDir) + "/X" + display.substr(1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), length) == 0;
    ::close(s);
    return free;
}

class KWinWorld : public ::testing::Test {
protected:
    // The world; asserted by each test with ASSERT_TRUE(start()) << rig_->error().
    bool start(KWinRig::Options options = {}) {
        rig_ = std::make_unique<KWinRig>(options);
        return rig_->start();
    }
    // The window's frame once KWin has it at `expected` (a Wayland client answers a frame or
    // two later), or as it ended up.
    Frame settledFrame(const std::string& caption, const Frame& expected) {
        return rig_->settledFrame(caption, expected);
    }
    // Gives `keys` (as kglobalaccel stores them: Qt's key code with modifier bits) to `action`
    // of another component, as a program of the user's would; true when the service took them.
    bool keysGivenElsewhere(const std::string& action, const std::string& keys) {
        if (!accel("doRegister", {action})) return false;
        auto given = accel("setShortcut", {action, "[" + keys + "]", "uint32 6"});
        return given && given->find(keys) != std::string::npos;
    }
    // The keys the service gives one of Kestro's shortcuts.
    std::string kestroKeys(const std::string& name) {
        return accel("shortcut", {"['kwin','" + name + "','','']"}).value_or("no answer");
    }
    std::optional<std::string> accel(const std::string& method, std::vector<std::string> args) {
        std::vector<std::string> call = {"--dest",        "org.kde.kglobalaccel",
                                         "--object-path", "/kglobalaccel",
                                         "--method",      "org.kde.KGlobalAccel." + method};
        call.insert(call.end(), args.begin(), args.end());
        return rig_->busCall(call);
    }
    std::unique_ptr<KWinRig> rig_;
};

// Ctrl+Alt+Left and Ctrl+Alt+Return as kglobalaccel stores them.
const std::string kCtrlAltLeft = std::to_string(0x01000012 | 0x04000000 | 0x08000000);
const std::string kCtrlAltReturn = std::to_string(0x01000004 | 0x04000000 | 0x08000000);

// Every layout command of the command line on a Wayland and an Xwayland window, with a dock at
// the bottom: exact frames inside KWin's work area. Then the world goes and leaves nothing.
TEST_F(KWinWorld, LayoutCommandsPutWaylandAndXwaylandWindowsExactlyInTheWorkArea) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->addDock(40)) << rig_->error();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    ASSERT_EQ(*area, (Frame{0, 0, 1440, 860})) << "the dock is left out";
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    for (const bool wayland : {true, false}) {
        const std::string caption = wayland ? "wayland-window" : "xwayland-window";
        ASSERT_TRUE(rig_->startWindow(caption, wayland)) << rig_->error();
        for (const char* command : kCommands) {
            std::string err;
            ASSERT_EQ(rig_->runKestro({command}, &err), 0) << command << ": " << err;
            const Frame expected = expectedRegion(command, *area);
            EXPECT_EQ(settledFrame(caption, expected), expected) << caption << " " << command;
        }
    }

    // The world goes with all it started, KWin's kcminit too, and frees its X display.
    const auto home = rig_->directory() / "home";
    const std::string display = rig_->xDisplay();
    rig_.reset();
    EXPECT_TRUE(testsupport::processesWithHome(home).empty()) << "processes left behind";
    EXPECT_TRUE(abstractXSocketFree(display)) << display << " is still held";
    EXPECT_FALSE(std::filesystem::exists(std::string(testsupport::kXLockPrefix) +
                                         display.substr(1) + "-lock"));
}

// Two outputs side by side: the window goes to the other one and back with the same frame
// relative to each work area.
TEST_F(KWinWorld, NextDisplayKeepsTheRelativeFrameAcrossOutputs) {
    ASSERT_TRUE(start({1440, 900, 2})) << rig_->error();
    const auto first = rig_->workArea(0), second = rig_->workArea(1);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->x, second->x) << "two outputs side by side";
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("moving", false)) << rig_->error();
    const Frame start{first->x + 144, first->y + 90, 720, 450};
    ASSERT_TRUE(rig_->placeWindow("moving", start)) << rig_->error();
    ASSERT_EQ(rig_->runKestro({"next-display"}), 0);
    const Frame there{second->x + 144, second->y + 90, 720, 450};
    EXPECT_EQ(settledFrame("moving", there), there);
    ASSERT_EQ(rig_->runKestro({"next-display"}), 0);
    EXPECT_EQ(settledFrame("moving", start), start) << "round trip";
    ASSERT_EQ(rig_->runKestro({"previous-display"}), 0);
    EXPECT_EQ(settledFrame("moving", there), there);
}

// A restore after a layout puts the window back; a minimised window is shown and laid out.
TEST_F(KWinWorld, RestoreAndMinimisedWindows) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("restored", true)) << rig_->error();
    const Frame original{200, 150, 620, 400};
    ASSERT_TRUE(rig_->placeWindow("restored", original)) << rig_->error();
    ASSERT_EQ(rig_->runKestro({"right-third"}), 0);
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    EXPECT_EQ(settledFrame("restored", expectedRegion("right-third", *area)),
              expectedRegion("right-third", *area));
    ASSERT_EQ(rig_->runKestro({"restore"}), 0);
    EXPECT_EQ(settledFrame("restored", original), original);
}

// The ignore list names applications as KWin knows them: a Wayland client by its desktop file
// name (its app id), an Xwayland one by its class. Ignored windows stay where they are.
TEST_F(KWinWorld, IgnoredApplicationsAreLeftAlone) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("ignored-wayland", true)) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("ignored-x", false)) << rig_->error();
    const auto ids = rig_->evaluate(
        "windowList().filter(function (w) { return w.normalWindow; }).map(function (w) "
        "{ return String(w.desktopFileName) || String(w.resourceClass); })");
    ASSERT_TRUE(ids) << "KWin did not answer";
    ASSERT_TRUE(rig_->startKestro("{\"ignoredBundleIDs\": " + *ids + "}")) << rig_->error();
    for (const char* caption : {"ignored-x", "ignored-wayland"}) {
        const auto before = rig_->window(caption);
        ASSERT_TRUE(before);
        ASSERT_TRUE(rig_->evaluate(
            "(function () { var l = windowList(); for (var i = 0; i < l.length; ++i) if "
            "(l[i].caption === '" +
            std::string(caption) + "') activate(l[i]); return true; })()"));
        ASSERT_TRUE(waitUntil([&] {
            auto w = rig_->window(caption);
            return w && w->active;
        }));
        std::string err;
        EXPECT_EQ(rig_->runKestro({"left-half"}, &err), 1) << caption << " " << *ids;
        EXPECT_NE(err.find("window ignored"), std::string::npos) << err;
        EXPECT_EQ(rig_->window(caption)->frame, before->frame);
    }
}

// The tray item is a StatusNotifierItem registered with kded's watcher.
TEST_F(KWinWorld, TrayItemIsRegisteredWithTheWatcher) {
    ASSERT_TRUE(start({1440, 900, 1, true})) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    std::string items;
    const bool registered = waitUntil(
        [&] {
            auto reply = rig_->busCall(
                {"--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                 "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                 "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
            items = reply.value_or("");
            return items.find("StatusNotifierItem") != std::string::npos;
        },
        10s);
    ASSERT_TRUE(registered) << items << "\n" << rig_->kestroLog();
    // "(<[':1.25/StatusNotifierItem']>,)": the item's bus name, and its menu through it.
    const auto start = items.find("':") + 1;
    const std::string service = items.substr(start, items.find('/', start) - start);
    auto menu = rig_->busCall({"--dest", service, "--object-path", "/StatusNotifierItem",
                               "--method", "org.freedesktop.DBus.Properties.Get",
                               "org.kde.StatusNotifierItem", "Menu"});
    ASSERT_TRUE(menu) << service;
    const auto path = menu->substr(menu->find("'/") + 1, menu->rfind('\'') - menu->find("'/") - 1);
    auto layout = rig_->busCall({"--dest", service, "--object-path", path, "--method",
                                 "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []"});
    ASSERT_TRUE(layout) << path;
    for (const char* title : {"Left Half", "Next Monitor", "Restore"})
        EXPECT_NE(layout->find(title), std::string::npos) << title << " in " << *layout;
}

// Kestro's shortcut pressed on the keyboard (KWin's fake input) lays out the active window.
TEST_F(KWinWorld, ShortcutFromTheKeyboardLaysOutTheActiveWindow) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("keyed", true)) << rig_->error();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    ASSERT_TRUE(rig_->pressKeys({kLeftCtrl, kLeftAlt, kLeft})) << rig_->error();
    EXPECT_EQ(settledFrame("keyed", expectedRegion("left-half", *area)),
              expectedRegion("left-half", *area))
        << rig_->kestroLog();
    ASSERT_TRUE(rig_->pressKeys({kLeftCtrl, kLeftAlt, kRight})) << rig_->error();
    EXPECT_EQ(settledFrame("keyed", expectedRegion("right-half", *area)),
              expectedRegion("right-half", *area));
}

// A key another program holds in KWin's shortcut service is refused to Kestro and reported as
// taken; the others are Kestro's, and the command stays reachable from the command line.
TEST_F(KWinWorld, ShortcutHeldByAnotherProgramIsMarkedTaken) {
    ASSERT_TRUE(start()) << rig_->error();
    // Before Kestro, whose first start with a key taken opens its settings window in front.
    ASSERT_TRUE(rig_->startWindow("held", true)) << rig_->error();
    ASSERT_TRUE(keysGivenElsewhere("['other','grab','Other','Grab']", kCtrlAltReturn));
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const std::string log = rig_->kestroLog();
    EXPECT_NE(log.find("(-9878)"), std::string::npos) << log;
    EXPECT_EQ(log.find("(-9878)"), log.rfind("(-9878)")) << "only the one key is taken\n" << log;
    EXPECT_NE(kestroKeys("kestro-left-half").find(kCtrlAltLeft), std::string::npos);
    EXPECT_EQ(rig_->runKestro({"maximize"}), 0);
}

// An earlier build registered its shortcuts in a component of its own; one left behind there
// holds its keys. Kestro removes it and gets the keys.
TEST_F(KWinWorld, ShortcutsAnEarlierBuildLeftBehindAreRemoved) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(
        keysGivenElsewhere("['kestro','kestro-left-half','Kestro','Left Half']", kCtrlAltLeft));
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const std::string log = rig_->kestroLog();
    EXPECT_EQ(log.find("(-9878)"), std::string::npos) << log;
    EXPECT_NE(kestroKeys("kestro-left-half").find(kCtrlAltLeft), std::string::npos);
    auto left =
        rig_->busCall({"--dest", "org.kde.kglobalaccel", "--object-path", "/component/kestro",
                       "--method", "org.kde.kglobalaccel.Component.shortcutNames"});
    EXPECT_TRUE(!left || left->find("kestro-left-half") == std::string::npos) << left.value_or("");
}

// Title-bar drags snap the window where they end: one result, Kestro's, and KWin's own edge
// tiling is the user's again afterwards.
TEST_F(KWinWorld, TitleBarDragsSnapOnce) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("dragged", true)) << rig_->error();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    struct Drag {
        const char* what;
        std::vector<std::pair<int, int>> path;
        const char* region;
    };
    std::vector<Drag> drags = {
        {"into the top-left corner in small steps", {{694, 309}}, "top-left"},
        // KWin starts a move only once the pointer has left a small square
        // around the press: a quick hand is far from the title bar by then.
        {"to the left edge, first far from the press", {{520, 520}}, "left-half"}};
    for (int i = 1; i <= 20; ++i)
        drags[0].path.push_back({700 - 35 * i, std::max(0, 312 - 16 * i)});
    drags[0].path.push_back({0, 0});
    for (int i = 1; i <= 10; ++i) drags[1].path.push_back({520 - 52 * i, 520});
    drags[1].path.push_back({0, 520});
    for (const auto& drag : drags) {
        ASSERT_TRUE(rig_->placeWindow("dragged", {400, 300, 620, 400})) << rig_->error();
        // Pressed on the title bar, above the client area, inside the frame.
        std::vector<std::string> steps = {"move", "700", "312", "pause", "50", "button", "down"};
        for (const auto& [x, y] : drag.path)
            steps.insert(steps.end(),
                         {"move", std::to_string(x), std::to_string(y), "pause", "15"});
        steps.insert(steps.end(), {"pause", "100", "button", "up"});
        ASSERT_TRUE(rig_->input(steps)) << rig_->error();
        const Frame expected = expectedRegion(drag.region, *area);
        EXPECT_EQ(settledFrame("dragged", expected), expected) << drag.what << "\n"
                                                               << rig_->kestroLog();
    }
    EXPECT_EQ(rig_->evaluate("[options.electricBorderTiling, options.electricBorderMaximize]"),
              "[true,true]");
}

// A second launch opens the settings window (a Wayland window of Kestro's in KWin); the restart
// hands the script, the bus name, the shortcuts and the socket to a new instance.
TEST_F(KWinWorld, SettingsWindowAndRelaunch) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const pid_t old = rig_->kestro().pid();
    auto windowsOf = [&](pid_t pid) {
        return rig_->evaluate("windowList().filter(function (w) { return w.pid === " +
                              std::to_string(pid) + " && w.normalWindow; }).length");
    };
    ASSERT_EQ(rig_->runKestro({}), 0) << "a second launch asks the running one";
    EXPECT_TRUE(waitUntil([&] { return windowsOf(old) == "1"; }, 10s)) << rig_->kestroLog();

    const auto socket = (rig_->directory() / "kestro-instance" / InstanceServer::kSocketName);
    auto answer = InstanceClient::send(socket.string(), "relaunch", 5000ms);
    ASSERT_EQ(answer.reply, "ok");
    pid_t fresh = 0;
    const bool relaunched = waitUntil(
        [&] {
            const std::string log = rig_->kestroLog();
            const std::regex launched("Kestro: launched pid=(\\d+)");
            for (auto it = std::sregex_iterator(log.begin(), log.end(), launched);
                 it != std::sregex_iterator(); ++it)
                if (std::stoi((*it)[1]) != old) fresh = std::stoi((*it)[1]);
            return fresh != 0 &&
                   log.find("Kestro: ready", log.rfind("launched pid=")) != std::string::npos;
        },
        20s);
    ASSERT_TRUE(relaunched) << rig_->kestroLog();
    // Looked at without reaping it: the rig would end its process group, the new one with it.
    EXPECT_TRUE(waitUntil(
        [&] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(old), &info, WEXITED | WNOHANG | WNOWAIT) ==
                       0 &&
                   info.si_pid == old;
        },
        10s))
        << "the old instance ends";
    ASSERT_TRUE(rig_->startWindow("after-relaunch", true)) << rig_->error();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    ASSERT_TRUE(rig_->pressKeys({kLeftCtrl, kLeftAlt, kLeft})) << rig_->error();
    EXPECT_EQ(settledFrame("after-relaunch", expectedRegion("left-half", *area)),
              expectedRegion("left-half", *area))
        << rig_->kestroLog();
    EXPECT_EQ(rig_->runKestro({"right-half"}), 0);
    EXPECT_EQ(settledFrame("after-relaunch", expectedRegion("right-half", *area)),
              expectedRegion("right-half", *area));
    EXPECT_EQ(rig_->kestroLog().find("\xE3\x80\x8C"), std::string::npos)
        << "a shortcut failed to register";
    // Not a child of the test: ended by its id.
    ::kill(fresh, SIGTERM);
}

// Someone else unloads Kestro's script (a script manager, a command typed by hand): Kestro notices
// that the script stopped asking for commands, loads it again, and its keys and commands work.
TEST_F(KWinWorld, ScriptUnloadedBySomeoneElseIsLoadedAgain) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("reloaded", true)) << rig_->error();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    const std::vector<std::string> scripting = {"--dest", "org.kde.KWin", "--object-path",
                                                "/Scripting", "--method"};
    auto call = [&](const std::string& method) {
        auto arguments = scripting;
        arguments.insert(arguments.end(), {"org.kde.kwin.Scripting." + method, "kestro"});
        return rig_->busCall(arguments).value_or("");
    };
    ASSERT_NE(call("unloadScript").find("true"), std::string::npos);
    EXPECT_TRUE(waitUntil(
        [&] {
            return rig_->kestroLog().find("script was unloaded") != std::string::npos &&
                   call("isScriptLoaded").find("true") != std::string::npos;
        },
        20s))
        << rig_->kestroLog();
    // Loaded is not yet started: the script learns its keys from Kestro's answer to its hello,
    // which the first command that works comes after.
    EXPECT_TRUE(waitUntil([&] { return rig_->runKestro({"right-half"}) == 0; }, 10s));
    EXPECT_EQ(settledFrame("reloaded", expectedRegion("right-half", *area)),
              expectedRegion("right-half", *area));
    ASSERT_TRUE(rig_->pressKeys({kLeftCtrl, kLeftAlt, kLeft})) << rig_->error();
    EXPECT_EQ(settledFrame("reloaded", expectedRegion("left-half", *area)),
              expectedRegion("left-half", *area))
        << rig_->kestroLog();
}

// KWin restarts (after a crash, or by hand) and every Wayland client goes with it, Kestro too. As
// it goes, Kestro starts a new Kestro, which waits for KWin, loads its script into the new one and
// takes its keys again.
TEST_F(KWinWorld, KestroComesBackAfterKWinRestarts) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const pid_t old = rig_->kestro().pid();
    ASSERT_TRUE(rig_->restartKWin()) << rig_->error();
    pid_t fresh = 0;
    const bool back = waitUntil(
        [&] {
            const std::string log = rig_->kestroLog();
            const auto gone = log.find("a new Kestro waits");
            if (gone == std::string::npos) return false;
            const std::regex launched("Kestro: launched pid=(\\d+)");
            const std::string after = log.substr(gone);
            for (auto it = std::sregex_iterator(after.begin(), after.end(), launched);
                 it != std::sregex_iterator(); ++it)
                if (std::stoi((*it)[1]) != old) fresh = std::stoi((*it)[1]);
            return fresh != 0 && after.find("Kestro: ready") != std::string::npos;
        },
        30s);
    ASSERT_TRUE(back) << rig_->kestroLog();
    ASSERT_TRUE(rig_->startWindow("after-kwin-restart", true)) << rig_->error();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    ASSERT_TRUE(rig_->pressKeys({kLeftCtrl, kLeftAlt, kLeft})) << rig_->error();
    EXPECT_EQ(settledFrame("after-kwin-restart", expectedRegion("left-half", *area)),
              expectedRegion("left-half", *area))
        << rig_->kestroLog();
    EXPECT_EQ(rig_->runKestro({"right-half"}), 0);
    EXPECT_EQ(settledFrame("after-kwin-restart", expectedRegion("right-half", *area)),
              expectedRegion("right-half", *area));
    // Not a child of the test: ended by its id.
    ::kill(fresh, SIGTERM);
}

// A client that, just after leaving the maximised state, takes new sizes without drawing them and
// then ignores the size it believes it has (a busy Qt client does): laid out from maximised, it
// still ends exactly on the half, asked once more for another size first.
TEST_F(KWinWorld, AWindowThatDoesNotDrawItsNewSizeIsAskedAgain) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startStubbornWindow("stubborn")) << rig_->error();
    ASSERT_TRUE(rig_->evaluate("activeWindow().setMaximize(true, true), 1"));
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    ASSERT_TRUE(waitUntil([&] {
        auto w = rig_->window("stubborn");
        return w && w->frame == *area;
    })) << rig_->window("stubborn")->frame;
    ASSERT_EQ(rig_->runKestro({"left-half"}), 0);
    const Frame half = expectedRegion("left-half", *area);
    EXPECT_EQ(settledFrame("stubborn", half), half) << rig_->kestroLog();
}

// What a person sees on Wayland, saved as pictures of the whole desktop for people to look at:
// the outline KWin draws for Kestro during a drag, and the settings window, which a second launch
// brings to the front with the keyboard, above the window that had it.
TEST_F(KWinWorld, PicturesOfTheOutlineAndTheSettingsWindow) {
    const std::filesystem::path pictures = KESTRO_SCREENSHOT_DIR;
    ASSERT_TRUE(start()) << rig_->error();
    // Where KWin takes no pictures, what the person would see is still checked through KWin.
    const bool shots = rig_->screenshotsOffered();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("dragged", true)) << rig_->error();
    ASSERT_TRUE(rig_->placeWindow("dragged", {400, 300, 620, 400})) << rig_->error();
    // Held at the left edge: the outline shows the left half until the release.
    std::vector<std::string> steps = {"move", "700",  "312", "pause", "50",    "button",
                                      "down", "move", "694", "313",   "pause", "30"};
    for (int i = 1; i <= 20; ++i)
        steps.insert(steps.end(), {"move", std::to_string(700 - 35 * i),
                                   std::to_string(312 + 7 * i), "pause", "15"});
    steps.insert(steps.end(),
                 {"move", "0", "450", "pause", "300", "stamp", "pause", "3000", "button", "up"});
    ASSERT_TRUE(rig_->inputWithStop(steps, [&] {
        if (!shots) return;
        ASSERT_TRUE(rig_->screenshot(pictures / "drag-outline.png")) << rig_->error();
        // The desktop is bare: above the held window, the left half shows the outline's colour
        // and the right half the background.
        const QImage picture(QString::fromStdString((pictures / "drag-outline.png").string()));
        ASSERT_FALSE(picture.isNull());
        EXPECT_NE(picture.pixel(200, 100), picture.pixel(1200, 100)) << "no outline on the left";
        EXPECT_EQ(picture.pixel(1200, 100), picture.pixel(1200, 800)) << "an outline elsewhere";
    })) << rig_->error();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    EXPECT_EQ(settledFrame("dragged", expectedRegion("left-half", *area)),
              expectedRegion("left-half", *area));

    ASSERT_EQ(rig_->runKestro({}), 0) << "a second launch opens the settings";
    const std::string kestroPid = std::to_string(rig_->kestro().pid());
    EXPECT_TRUE(waitUntil(
        [&] { return rig_->evaluate("activeWindow() ? activeWindow().pid : 0") == kestroPid; },
        10s))
        << "the settings window has the keyboard\n"
        << rig_->kestroLog();
    if (!shots)
        GTEST_SKIP() << "KWin offers no screenshot interface here (/org/kde/KWin/ScreenShot2): "
                        "no pictures taken";
    EXPECT_TRUE(rig_->screenshot(pictures / "settings.png")) << rig_->error();
}

// Outside KWin, a Wayland session gets one clear line and status 1.
TEST(BackendChoiceWorld, AnotherWaylandCompositorIsRefusedWithOneLine) {
    KWinRig rig({});
    // No KWin on any bus, and a Wayland socket name that nothing serves.
    std::string err;
    const int status = rig.runKestro({}, &err);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("is run by neither KWin nor GNOME Shell"), std::string::npos) << err;
}

}  // namespace
}  // namespace kestro::kwintest
