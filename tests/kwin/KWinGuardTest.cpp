// Kestro's powers in KWin stay Kestro's: its bridge answers KWin alone, what it holds in KWin
// (the script, the keys, KWin's edge options) is given back however Kestro ends, a report too
// large to read costs a log line, and a bus name someone else holds is said plainly and taken
// once it is free.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "KWinRig.h"
#include "WorkAreaRegions.h"
#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceServer.h"

namespace kestro::kwintest {
namespace {

constexpr int kLeftCtrl = 29, kLeftAlt = 56, kLeft = 105;
const char* const kDenied = "org.freedesktop.DBus.Error.AccessDenied";

Frame leftHalf(const Frame& area) {
    const auto r =
        testsupport::expectedRegion("left-half", area.x, area.y, area.width, area.height);
    return {r.x, r.y, r.width, r.height};
}

// A field of /proc/<pid>/status in kilobytes (VmRSS, VmHWM).
long statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

class KWinGuard : public ::testing::Test {
protected:
    bool start() {
        rig_ = std::make_unique<KWinRig>(KWinRig::Options{});
        return rig_->start();
    }
    bool scriptLoaded() {
        return rig_->busCall({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                              "org.kde.kwin.Scripting.isScriptLoaded", "kestro"})
                   .value_or("")
                   .find("true") != std::string::npos;
    }
    std::optional<std::string> edges() {
        return rig_->evaluate("[options.electricBorderTiling, options.electricBorderMaximize]");
    }
    Frame settledFrame(const std::string& caption, const Frame& expected) {
        return rig_->settledFrame(caption, expected);
    }
    // Whether Ctrl+Alt+Left, pressed now, reaches the test window started first.
    bool keyReachesTheWindow() {
        if (!rig_->pressKeys({kLeftCtrl, kLeftAlt, kLeft})) return false;
        return waitUntil(
            [&] { return rig_->clientLog(0).find("key Ctrl+Alt+Left") != std::string::npos; }, 5s);
    }
    std::unique_ptr<KWinRig> rig_;
};

// A program of the same user queued for Kestro's name calls every method of the bridge: each is
// refused, the window it named stays where it is, and Kestro's view is still KWin's (its left
// half leaves the dock out, the forged view had none). Once Kestro quits, that program owns the
// name and hears nothing: the script is gone, and Kestro's key reaches the application.
TEST_F(KWinGuard, AForeignCallerIsRefusedAndHearsNothingAfterKestroQuits) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->addDock(40)) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("guarded", true)) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const Frame placed{200, 150, 620, 400};
    ASSERT_TRUE(rig_->placeWindow("guarded", placed)) << rig_->error();
    const std::string id = rig_->window("guarded")->id;

    auto foreign = rig_->startProgram("foreign", {KESTRO_FOREIGN_CALLER, id});
    ASSERT_TRUE(
        waitUntil([&] { return foreign.readStderr().find("done") != std::string::npos; }, 30s))
        << foreign.readStderr();
    const std::string said = foreign.readStderr();
    EXPECT_NE(said.find("name queued"), std::string::npos) << said;
    for (const char* method : {"hello", "update", "moveStarted", "moveStepped", "moveFinished",
                               "pressed", "takeCommands", "waitCommands"})
        EXPECT_NE(said.find(std::string("reply ") + method + " " + kDenied), std::string::npos)
            << method << "\n"
            << said;
    EXPECT_NE(rig_->kestroLog().find("refused hello on its KWin bridge from process " +
                                     std::to_string(foreign.pid())),
              std::string::npos)
        << rig_->kestroLog();
    EXPECT_EQ(rig_->window("guarded")->frame, placed);

    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    ASSERT_EQ(rig_->runKestro({"left-half"}), 0);
    EXPECT_EQ(settledFrame("guarded", leftHalf(*area)), leftHalf(*area)) << rig_->kestroLog();

    // The menu's Quit and a plain kill take the same way out.
    ::kill(rig_->kestro().pid(), SIGTERM);
    ASSERT_TRUE(rig_->kestro().waitForExit(10s));
    EXPECT_NE(rig_->kestroLog().find("SIGTERM received; quitting"), std::string::npos);
    EXPECT_FALSE(scriptLoaded());
    EXPECT_TRUE(keyReachesTheWindow()) << rig_->clientLog(0);
    rig_->busCall({"--dest", "org.kde.kglobalaccel", "--object-path", "/component/kwin", "--method",
                   "org.kde.kglobalaccel.Component.invokeShortcut", "Kestro: Commands"});
    EXPECT_EQ(rig_->evaluate("1"), "1") << "KWin answers";
    EXPECT_EQ(foreign.readStderr().find("called"), std::string::npos) << foreign.readStderr();
}

// However Kestro ends in the middle of a drag it snaps (quit by a signal, or killed outright),
// KWin's edge options read as configured afterwards, the script is unloaded and Kestro's key
// reaches the application again. The script unloaded by someone else mid-drag (0 below) leaves
// the options as configured too, and Kestro loads it again.
TEST_F(KWinGuard, EndedMidDragKestroLeavesKeysAndEdgesAsTheyWere) {
    const std::vector<std::string> unload = {"--dest",        "org.kde.KWin",
                                             "--object-path", "/Scripting",
                                             "--method",      "org.kde.kwin.Scripting.unloadScript",
                                             "kestro"};
    for (const int signal : {SIGTERM, SIGINT, SIGKILL, 0}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(start()) << rig_->error();
        ASSERT_TRUE(rig_->startWindow("typing", true)) << rig_->error();
        ASSERT_TRUE(rig_->startKestro()) << rig_->error();
        ASSERT_TRUE(rig_->placeWindow("typing", {400, 300, 620, 400})) << rig_->error();
        std::vector<std::string> steps = {"move", "700", "312", "pause", "50", "button", "down"};
        for (int i = 1; i <= 10; ++i)
            steps.insert(steps.end(), {"move", std::to_string(700 - 30 * i), "330", "pause", "15"});
        steps.insert(steps.end(), {"pause", "200", "stamp", "pause", "3000", "button", "up"});
        std::optional<std::string> during;
        ASSERT_TRUE(rig_->inputWithStop(steps, [&] {
            during = edges();
            if (signal)
                ::kill(rig_->kestro().pid(), signal);
            else
                rig_->busCall(unload);
        })) << rig_->error();
        EXPECT_EQ(during, "[false,false]") << "Kestro snaps the drag; KWin's edges wait";
        if (!signal) {
            EXPECT_TRUE(waitUntil(
                [&] {
                    return rig_->kestroLog().find("script was unloaded") != std::string::npos &&
                           scriptLoaded();
                },
                20s))
                << rig_->kestroLog();
            EXPECT_TRUE(waitUntil([&] { return edges() == "[true,true]"; })) << rig_->kestroLog();
            rig_.reset();
            continue;
        }
        ASSERT_TRUE(rig_->kestro().waitForExit(10s));
        EXPECT_TRUE(waitUntil([&] { return !scriptLoaded(); }, 20s)) << rig_->kwinLog();
        EXPECT_EQ(edges(), "[true,true]");
        EXPECT_TRUE(keyReachesTheWindow()) << rig_->clientLog(0);
        rig_.reset();
    }
}

// A report far larger than any desktop's (100 MB) from KWin's own connection costs one log line:
// Kestro stays responsive and its memory comes back to its idle level. The same from another
// program is refused as any call of it is. The figures are printed.
TEST_F(KWinGuard, AHugeReportCostsALogLine) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("sized", true)) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const pid_t pid = rig_->kestro().pid();

    // A window as the script describes it, with a title of the length browsers give.
    const auto one = rig_->evaluate(
        "JSON.stringify({id: String(workspace.activeClient.internalId), pid: 12345, "
        "desktopFile: 'org.mozilla.firefox', 'class': 'firefox', caption: "
        "'Kestro window snapping: issue 24, only Kestro drives its powers - Mozilla Firefox', "
        "frame: [1440, 0, 1440, 860], kind: 'normal', minimized: false, fullScreen: false, "
        "wayland: true}).length");
    ASSERT_TRUE(one);
    std::printf("[ figures ] a window in a report: %s bytes; the bound, %zu bytes, holds %zu\n",
                one->c_str(), size_t{8} << 20, (size_t{8} << 20) / std::stoul(*one));

    // Kestro's main loop answers its instance socket: pinged all along, the slowest answer says
    // how long the report held it up.
    using Clock = std::chrono::steady_clock;
    using ms = std::chrono::milliseconds;
    const auto socket =
        (rig_->directory() / "kestro-instance" / InstanceServer::kSocketName).string();
    long long slowest = 0;
    auto pingUntil = [&](const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                const auto asked = Clock::now();
                const auto ping = InstanceClient::send(socket, "ping", 20000ms);
                const auto took = std::chrono::duration_cast<ms>(Clock::now() - asked).count();
                slowest = std::max(slowest, static_cast<long long>(took));
                return ping.reply == "ok" && done();
            },
            90s);
    };
    const long idle = statusKb(pid, "VmRSS");
    const auto sent = Clock::now();
    ASSERT_TRUE(rig_->loadScript(
        "huge",
        "callDBus('io.kestro.Kestro', '/KWin', 'io.kestro.KWinBridge', 'update', "
        "'x'.repeat(100 * 1000 * 1000), function () { print('HUGE-ANSWERED'); });"));
    ASSERT_TRUE(pingUntil([&] {
        return rig_->kestroLog().find("refused update from KWin's script") != std::string::npos;
    })) << rig_->kestroLog();
    const auto refused = Clock::now();
    // The call is freed once the refusal has been answered, a moment after the log line.
    const long atRefusal = statusKb(pid, "VmRSS");
    long after = atRefusal;
    EXPECT_TRUE(waitUntil([&] { return (after = statusKb(pid, "VmRSS")) < idle * 12 / 10; }))
        << "memory back near its idle level: " << after << " kB, idle " << idle << " kB";
    const long peak = statusKb(pid, "VmHWM");
    std::printf(
        "[ figures ] 100 MB update from KWin: refused %lld ms after the script was "
        "loaded, the slowest ping meanwhile %lld ms; memory idle %ld kB, at the refusal "
        "%ld kB, then %ld kB (%.2fx), peak %ld kB\n",
        static_cast<long long>(std::chrono::duration_cast<ms>(refused - sent).count()), slowest,
        idle, atRefusal, after, double(after) / double(idle), peak);

    slowest = 0;
    auto foreign = rig_->startProgram("huge-foreign", {KESTRO_FOREIGN_CALLER, "--huge", "100"});
    ASSERT_TRUE(pingUntil([&] { return !foreign.running(); }));
    EXPECT_NE(foreign.readStderr().find(std::string("reply update ") + kDenied), std::string::npos)
        << foreign.readStderr();
    std::printf(
        "[ figures ] 100 MB update from another program: %sthe slowest ping meanwhile "
        "%lld ms; memory after %ld kB\n",
        foreign.readStderr().c_str(), slowest, statusKb(pid, "VmRSS"));

    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    ASSERT_EQ(rig_->runKestro({"left-half"}), 0);
    EXPECT_EQ(settledFrame("sized", leftHalf(*area)), leftHalf(*area)) << rig_->kestroLog();
}

// Another program holds Kestro's bus name as Kestro starts: the log and the command line name
// it by process id and executable, and Kestro takes the name, loads its script and works once
// that program is gone.
TEST_F(KWinGuard, ATakenNameIsSaidPlainlyAndTakenOnceFree) {
    ASSERT_TRUE(start()) << rig_->error();
    auto holder = rig_->startProgram("holder", {KESTRO_FOREIGN_CALLER, "--hold"});
    ASSERT_TRUE(waitUntil([&] {
        return holder.readStderr().find("name owned") != std::string::npos;
    })) << holder.readStderr();
    ASSERT_TRUE(rig_->startWindow("waiting", true)) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const std::string who = "taken by process " + std::to_string(holder.pid()) + " (" +
                            std::string(KESTRO_FOREIGN_CALLER) + ")";
    EXPECT_NE(rig_->kestroLog().find(who), std::string::npos) << rig_->kestroLog();
    EXPECT_EQ(rig_->kestroLog().find("KWin did not load"), std::string::npos);
    std::string err;
    EXPECT_EQ(rig_->runKestro({"left-half"}, &err), 1);
    EXPECT_NE(err.find(who), std::string::npos) << err;
    EXPECT_FALSE(scriptLoaded());

    holder.terminate();
    EXPECT_TRUE(waitUntil([&] { return scriptLoaded(); }, 10s)) << rig_->kestroLog();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    EXPECT_TRUE(waitUntil([&] { return rig_->runKestro({"left-half"}) == 0; }, 10s))
        << rig_->kestroLog();
    EXPECT_EQ(settledFrame("waiting", leftHalf(*area)), leftHalf(*area)) << rig_->kestroLog();
}

}  // namespace
}  // namespace kestro::kwintest
