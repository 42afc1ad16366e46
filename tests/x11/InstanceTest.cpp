#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>

#include "Files.h"
#include "RawConnection.h"
#include "RigTest.h"
#include "StaleSocket.h"
#include "platform/instance/InstanceClient.h"

namespace kestro::x11test {
namespace {

namespace fs = std::filesystem;

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    // Reparented once its parent quit; a zombie nobody has reaped yet is gone all the same.
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Not reaped: the rig would end the whole process group, a relaunched instance with it.
bool exitedUnreaped(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

class InstanceTest : public RigTest {
protected:
    // An xlogo with the keyboard, for the commands to act on; XCB_NONE (with a failure said)
    // when it did not come up or could not be activated.
    xcb_window_t activeXlogo() {
        const xcb_window_t window = startXlogo();
        if (window == XCB_NONE) return XCB_NONE;
        const bool active = rig_->activate(window);
        EXPECT_TRUE(active) << "could not activate the xlogo";
        return active ? window : XCB_NONE;
    }

    void TearDown() override {
        // A relaunched kestro is no child of the test: end it by its id.
        for (pid_t pid : extraKestros_) {
            ::kill(pid, SIGTERM);
            if (!waitUntil([&] { return processGone(pid); }, 3s)) ::kill(pid, SIGKILL);
        }
        RigTest::TearDown();
    }

    struct Outcome {
        int status = -1;  // exit status, -1 when it did not exit by itself
        std::string out, err;
    };

    // Runs `kestro <arguments>` to its end.
    Outcome run(const std::vector<std::string>& arguments,
                std::optional<std::vector<std::string>> env = std::nullopt) {
        const std::string name = "cli" + std::to_string(++runs_);
        ChildProcess child = rig_->spawnKestro(name, arguments, std::move(env));
        Outcome outcome;
        if (child.waitForExit(15s) && child.waitStatus() && WIFEXITED(*child.waitStatus()))
            outcome.status = WEXITSTATUS(*child.waitStatus());
        outcome.out = readFile(rig_->outputPath(name + ".out"));
        outcome.err = readFile(rig_->outputPath(name + ".err"));
        return outcome;
    }

    fs::path instanceDir() const { return rig_->kestroRuntimeDir() / "kestro"; }
    std::string socketPath() const { return (instanceDir() / "instance.sock").string(); }
    // The private instance directory with the socket a killed instance left in it. Call under
    // ASSERT_NO_FATAL_FAILURE.
    void leaveStaleInstance() {
        fs::create_directories(instanceDir());
        ::chmod(instanceDir().c_str(), 0700);
        ASSERT_EQ(leaveStaleSocket(socketPath()), 0);
    }

    // Kestro's own top-level windows (WM_CLASS "kestro", _NET_WM_PID `pid`): the managed ones
    // and any still directly under the root.
    std::vector<xcb_window_t> windowsOf(pid_t pid) {
        std::vector<xcb_window_t> candidates = rig_->clientList();
        xcb_connection_t* c = rig_->connection();
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, rig_->root()), nullptr)) {
            auto* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                if (std::find(candidates.begin(), candidates.end(), children[i]) ==
                    candidates.end())
                    candidates.push_back(children[i]);
            std::free(tree);
        }
        std::vector<xcb_window_t> out;
        for (xcb_window_t w : candidates) {
            auto owner = rig_->cardinals(w, "_NET_WM_PID");
            auto cls = rig_->wmClass(w);
            if (!owner.empty() && owner[0] == static_cast<uint32_t>(pid) && cls &&
                cls->rfind("kestro/", 0) == 0)
                out.push_back(w);
        }
        return out;
    }

    std::vector<pid_t> extraKestros_;
    int runs_ = 0;
};

struct CommandCase {
    std::string command;
    std::string region;  // as ExpectedGeometry names it
};

// Each command name moves the active window where its shortcut would, through the running
// instance; the names are written out here, not taken from the program.
TEST_F(InstanceTest, EachCommandLaysOutTheActiveWindowThroughTheRunningInstance) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    const xcb_window_t window = activeXlogo();
    ASSERT_NE(window, XCB_NONE);
    auto before = rig_->visibleFrame(window);
    ASSERT_TRUE(before);

    const std::vector<CommandCase> cases = {
        {"left-half", "leftHalf"},
        {"right-half", "rightHalf"},
        {"top-half", "topHalf"},
        {"bottom-half", "bottomHalf"},
        {"top-left", "topLeft"},
        {"top-right", "topRight"},
        {"bottom-left", "bottomLeft"},
        {"bottom-right", "bottomRight"},
        {"left-third", "leftThird"},
        {"left-two-thirds", "leftTwoThirds"},
        {"center-third", "centerThird"},
        {"right-two-thirds", "rightTwoThirds"},
        {"right-third", "rightThird"},
        {"maximize", "maximize"},
        {"center", "center"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto outcome = run({c.command});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(frameBecomes(window, expectedRegion(c.region, kWorkArea, kHeight)));
    }
    // One monitor: the display moves have nowhere to go, and say so.
    for (const char* command : {"next-display", "previous-display"}) {
        SCOPED_TRACE(command);
        auto outcome = run({command});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "kestro: only one display\n");
    }
    auto outcome = run({"restore"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(frameBecomes(window, *before)) << "restore";
    outcome = run({"restore"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "kestro: nothing to restore\n");
    EXPECT_TRUE(rig_->kestro().running());
}

// A command that could not act fails with the reason, never a silent success.
TEST_F(InstanceTest, ACommandThatCouldNotActSaysWhyAndFails) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    const xcb_window_t window = activeXlogo();
    ASSERT_NE(window, XCB_NONE);
    rig_->killClient(window);
    auto outcome = run({"left-half"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "kestro: no active window\n");

    rig_->stopWindowManager();
    outcome = run({"maximize"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "kestro: no window manager\n");
}

// None of these reach an X display: DISPLAY is not even set.
TEST_F(InstanceTest, HelpVersionBadArgumentsAndNoInstanceNeedNoDisplay) {
    X11Rig& rig = makeRig();
    auto env = rig.kestroEnvironment();
    std::erase_if(env, [](const std::string& v) { return v.rfind("DISPLAY=", 0) == 0; });

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string stdoutPart, stderrPart;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "left-two-thirds", ""},
        {{"--version"}, 0, "kestro 0.2\n", ""},
        {{"left-halves"}, 2, "", "unknown command 'left-halves'"},
        {{"--frobnicate"}, 2, "", "Usage: kestro"},
        {{"left-half", "right-half"}, 2, "", "too many arguments"},
        {{"left-half"}, 1, "", "not running"},
        {{"--settings"}, 1, "", "not running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        auto outcome = run(c.arguments, env);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.out.find(c.stdoutPart), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.err.find(c.stderrPart), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(socketPath())) << "a command must not start an instance";
    }

    // A socket left by a killed instance: nobody answers, which is no instance.
    ASSERT_NO_FATAL_FAILURE(leaveStaleInstance());
    auto outcome = run({"maximize"}, env);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("not running"), std::string::npos) << outcome.err;
}

// A runtime variable left by `su` or a folder that loops: a clear line and status 1, never an
// abort. The variable plays no part in finding the instance any more.
TEST_F(InstanceTest, AnUnreachableInstanceFolderIsAnErrorNotACrash) {
    X11Rig& rig = makeRig();
    const fs::path loop = rig.directory() / "loop";
    fs::create_directory_symlink(loop, loop);
    const fs::path closed = rig.directory() / "closed";
    fs::create_directories(closed / "run");
    ::chmod(closed.c_str(), 0);

    auto env = rig.kestroEnvironment();
    std::erase_if(env, [](const std::string& v) { return v.rfind("DISPLAY=", 0) == 0; });
    auto with = [&](const std::string& name, const std::string& value) {
        auto changed = env;
        std::erase_if(changed, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
        changed.push_back(name + "=" + value);
        return changed;
    };
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"left-half"}, {"--settings"}, {}}) {
        const std::string shown = arguments.empty() ? "(launch)" : arguments[0];
        SCOPED_TRACE(shown);
        for (const auto& runtime : {(loop / "run").string(), (closed / "run").string()}) {
            // A launch gets as far as the missing display; a request finds no instance.
            auto outcome = run(arguments, with("XDG_RUNTIME_DIR", runtime));
            EXPECT_EQ(outcome.status, 1) << outcome.err;
            EXPECT_NE(outcome.err.find(arguments.empty() ? "X display" : "not running"),
                      std::string::npos)
                << outcome.err;
        }
        auto outcome = run(arguments, with("KESTRO_INSTANCE_DIR", (loop / "kestro").string()));
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("symbolic links"), std::string::npos) << outcome.err;
    }
    ::chmod(closed.c_str(), 0700);
}

// Anyone who can write to the directory could pose as the instance: Kestro will not use it.
TEST_F(InstanceTest, ALaunchRefusesAnInstanceDirectoryOpenToOthers) {
    X11Rig& rig = makeRig();
    auto env = rig.kestroEnvironment();
    std::erase_if(env, [](const std::string& v) { return v.rfind("DISPLAY=", 0) == 0; });
    fs::create_directories(instanceDir());
    ::chmod(instanceDir().c_str(), 0777);
    auto outcome = run({}, env);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("will not use the instance directory"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("open to other users (mode 0777)"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(socketPath()));
}

// A stale socket does not stop a launch, a second plain launch makes the first open its settings
// window and leaves, and the socket is the user's alone.
TEST_F(InstanceTest, SecondLaunchOpensTheSettingsOfTheRunningOneWhichReplacedAStaleSocket) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_NO_FATAL_FAILURE(leaveStaleInstance());
    ASSERT_TRUE(rig.startKestro()) << rig.error();
    const pid_t kestro = rig.kestro().pid();
    ASSERT_TRUE(windowsOf(kestro).empty()) << "with window control there is no settings window";

    struct stat st {};
    ASSERT_EQ(::stat(instanceDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);

    auto second = run({});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(waitUntil([&] { return windowsOf(kestro).size() == 1; }, 5s))
        << "no settings window of kestro appeared";

    // Asked again while it shows: still one window.
    EXPECT_EQ(run({"--settings"}).status, 0);
    EXPECT_TRUE(staysTrue([&] { return windowsOf(kestro).size() == 1; }, 300ms));
    EXPECT_TRUE(rig.kestro().running());
}

// The directory keeps others out; should it be opened up, the instance still answers nobody
// but its own user. Needs root to act as another user.
TEST_F(InstanceTest, AnotherUserIsDroppedEvenWhenTheDirectoryIsOpenedUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    ::chmod(rig_->kestroRuntimeDir().c_str(), 0755);
    ::chmod(instanceDir().c_str(), 0755);
    ::chmod(socketPath().c_str(), 0777);

    ::chmod(rig_->kestroRuntimeDir().parent_path().c_str(), 0755);
    const std::string path = socketPath();
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        auto result = InstanceClient::send(path, "reopen", std::chrono::milliseconds(3000));
        // Dropped before or after it could send: either way no answer.
        ::_exit(result.status == InstanceClient::Status::answered ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another user got an answer, 3: could not switch user";
    EXPECT_TRUE(
        rig_->waitForKestroLog("refused a connection to the instance socket from uid 65534"));
    EXPECT_TRUE(windowsOf(rig_->kestro().pid()).empty());
}

// Two launches at the same moment: one keeps running, the other asks it to reopen and leaves.
TEST_F(InstanceTest, TwoLaunchesAtOnceLeaveExactlyOneRunning) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ChildProcess a = rig.spawnKestro("twinA", {});
    ChildProcess b = rig.spawnKestro("twinB", {});
    ASSERT_TRUE(a.started() && b.started());
    ASSERT_TRUE(waitUntil([&] { return !a.running() || !b.running(); }, 15s));
    ChildProcess& left = a.running() ? b : a;
    ChildProcess& staying = a.running() ? a : b;
    ASSERT_TRUE(left.waitStatus() && WIFEXITED(*left.waitStatus()));
    EXPECT_EQ(WEXITSTATUS(*left.waitStatus()), 0) << left.readStderr();
    EXPECT_TRUE(staysTrue([&] { return staying.running(); }, 500ms)) << staying.readStderr();
    // The one that stayed is the instance: it answers.
    auto answer = InstanceClient::send(socketPath(), "reopen", std::chrono::milliseconds(5000));
    EXPECT_EQ(answer.status, InstanceClient::Status::answered);
    EXPECT_EQ(answer.reply, "ok");
    staying.terminate();
}

// The restart button's relaunch: the new instance gets the socket and every shortcut.
TEST_F(InstanceTest, RelaunchLeavesOneInstanceHoldingAllShortcuts) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    X11Rig& rig = *rig_;
    const pid_t old = rig.kestro().pid();
    auto answer = InstanceClient::send(socketPath(), "relaunch", std::chrono::milliseconds(5000));
    ASSERT_EQ(answer.reply, "ok");
    ASSERT_TRUE(waitUntil([&] { return exitedUnreaped(old); }, 5s))
        << "the old instance did not end";

    ASSERT_TRUE(
        waitUntil([&] { return count(rig.kestroLog(), "Kestro: launched pid=") == 2; }, 15s));
    const std::string log = rig.kestroLog();
    const std::regex launched("Kestro: launched pid=(\\d+)");
    std::vector<pid_t> pids;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), launched);
         it != std::sregex_iterator(); ++it)
        pids.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(pids.size(), 2u);
    ASSERT_EQ(pids[0], old);
    const pid_t fresh = pids[1];
    extraKestros_.push_back(fresh);
    ASSERT_TRUE(waitUntil([&] { return count(rig.kestroLog(), "Kestro: ready") == 2; }, 15s));

    for (const Shortcut& s : allShortcuts()) {
        SCOPED_TRACE(s.action);
        EXPECT_TRUE(rig.keyIsGrabbedElsewhere(s.keysym, s.modifiers));
    }
    EXPECT_EQ(count(rig.kestroLog(), "「"), 0u) << "a shortcut failed to register";

    xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE);
    press("rightHalf");
    EXPECT_TRUE(frameBecomes(window, expectedRegion("rightHalf", kWorkArea, kHeight)));
    EXPECT_EQ(run({"left-half"}).status, 0) << "the new instance answers on the socket";
    EXPECT_TRUE(frameBecomes(window, expectedRegion("leftHalf", kWorkArea, kHeight)));
    EXPECT_FALSE(processGone(fresh));
}

// Silent clients of the same user cost the interface thread nothing: shortcuts and commands go
// on at once meanwhile.
TEST_F(InstanceTest, SilentClientsDelayNeitherShortcutsNorCommands) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    const xcb_window_t window = activeXlogo();
    ASSERT_NE(window, XCB_NONE);
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 7; ++i) {
        silent.push_back(std::make_unique<RawConnection>(socketPath()));
        ASSERT_TRUE(silent.back()->connected());
    }
    silent.front()->send("perform layout.maximize");  // and never the newline
    press("rightHalf");
    EXPECT_TRUE(frameBecomes(window, expectedRegion("rightHalf", kWorkArea, kHeight), 1500ms));
    const auto asked = std::chrono::steady_clock::now();
    auto outcome = run({"left-half"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
    EXPECT_TRUE(frameBecomes(window, expectedRegion("leftHalf", kWorkArea, kHeight)));
    // The cut-off line is never carried out.
    EXPECT_EQ(silent.front()->received(5s), "error incomplete request\n");
    EXPECT_TRUE(staysTrue(
        [&] {
            return rig_->visibleFrame(window) == expectedRegion("leftHalf", kWorkArea, kHeight);
        },
        300ms));
}

// A stopped instance: every client, however many, gives up by its deadline, and what they asked
// is not done once the instance goes on.
TEST_F(InstanceTest, AStoppedInstanceNeitherHangsClientsNorRunsTheirRequestsLater) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    const xcb_window_t window = activeXlogo();
    ASSERT_NE(window, XCB_NONE);
    auto before = rig_->visibleFrame(window);
    ASSERT_TRUE(before);

    ASSERT_EQ(::kill(rig_->kestro().pid(), SIGSTOP), 0);
    std::vector<ChildProcess> clients;
    for (int i = 0; i < 24; ++i)
        clients.push_back(rig_->spawnKestro("stopped" + std::to_string(i), {"left-half"}));
    for (auto& client : clients) {
        ASSERT_TRUE(client.waitForExit(20s)) << "a client hangs on a stopped instance";
        ASSERT_TRUE(client.waitStatus() && WIFEXITED(*client.waitStatus()));
        EXPECT_EQ(WEXITSTATUS(*client.waitStatus()), 1);
    }
    ASSERT_EQ(::kill(rig_->kestro().pid(), SIGCONT), 0);

    auto outcome = run({"top-half"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(frameBecomes(window, expectedRegion("topHalf", kWorkArea, kHeight)));
    EXPECT_TRUE(staysTrue(
        [&] { return rig_->visibleFrame(window) == expectedRegion("topHalf", kWorkArea, kHeight); },
        500ms))
        << "an abandoned left-half was carried out";
}

// A reader of the log that went away (`kestro 2>&1 | head -1`) must not end the instance.
TEST_F(InstanceTest, AClosedLogPipeDoesNotEndTheInstance) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    const fs::path fifo = rig.directory() / "log.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ChildProcess::Options o;
    o.argv = {KESTRO_EXECUTABLE};
    o.environment = rig.kestroEnvironment();
    o.stderrPath = fifo;
    ChildProcess kestro(std::move(o));
    ASSERT_TRUE(kestro.started());
    auto ping = [&] {
        return InstanceClient::send(socketPath(), "ping", std::chrono::milliseconds(2000)).reply ==
               "ok";
    };
    ASSERT_TRUE(waitUntil(ping, 15s)) << "kestro did not come up";
    ::close(reader);
    // No window manager: each command writes a line about it to the closed pipe.
    for (int i = 0; i < 3; ++i) run({"left-half"});
    EXPECT_TRUE(kestro.running()) << "ended by signal "
                                  << (kestro.waitStatus() ? WTERMSIG(*kestro.waitStatus()) : 0);
    EXPECT_TRUE(ping());
    kestro.terminate();
}

// The restart hands over to the program file as it was found at start-up, and keeps the
// instance when nothing takes it: a replaced file still restarts, a missing one or one that
// never comes up leaves this instance running with its socket and shortcuts.
TEST_F(InstanceTest, ARestartHandsOverToAReplacedFileAndKeepsTheInstanceWhenNothingComesUp) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool handsOver;
        std::string logPart;
    };
    const auto replaceWith = [](const fs::path& exe, const fs::path& from) {
        const fs::path next = exe.string() + ".new";
        fs::copy_file(from, next);
        fs::permissions(next, fs::perms::owner_all);
        fs::rename(next, exe);  // as a package upgrade does: the running file is now deleted
    };
    const std::vector<Case> cases = {
        {"replaced", [&](const fs::path& exe) { replaceWith(exe, KESTRO_EXECUTABLE); }, true, ""},
        {"removed", [](const fs::path& exe) { fs::remove(exe); }, false, "could not start"},
        {"neverComesUp",
         [&](const fs::path& exe) {
             const fs::path script = exe.parent_path() / "quits";
             writeFile(script, "#!/bin/sh\nexit 0\n");
             replaceWith(exe, script);
         },
         false, "the new instance did not come up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        X11Rig& rig = makeRig();
        const fs::path bin = rig.directory() / "bin";
        fs::create_directories(bin);
        const fs::path built = KESTRO_EXECUTABLE;
        fs::copy_file(built, bin / "kestro");
        for (const char* beside : {"Kestro_Kestro.bundle", "help"})
            fs::create_directory_symlink(built.parent_path() / beside, bin / beside);
        rig.setKestroExecutable((bin / "kestro").string());
        ASSERT_TRUE(rig.startServer()) << rig.error();
        ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
        ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
        ASSERT_TRUE(rig.startKestro()) << rig.error();
        ASSERT_TRUE(rig.waitForKestroLog("Kestro: ready"));

        c.change(bin / "kestro");
        rig.setKestroExecutable({});  // the command line from the build
        auto answer =
            InstanceClient::send(socketPath(), "relaunch", std::chrono::milliseconds(5000));
        ASSERT_EQ(answer.reply, "ok");
        if (c.handsOver) {
            ASSERT_TRUE(
                waitUntil([&] { return count(rig.kestroLog(), "Kestro: ready") == 2; }, 15s));
            const std::regex launched("Kestro: launched pid=(\\d+)");
            const std::string log = rig.kestroLog();
            std::vector<pid_t> pids;
            for (auto it = std::sregex_iterator(log.begin(), log.end(), launched);
                 it != std::sregex_iterator(); ++it)
                pids.push_back(std::stoi((*it)[1]));
            ASSERT_EQ(pids.size(), 2u);
            extraKestros_.push_back(pids[1]);
            EXPECT_TRUE(waitUntil([&] { return exitedUnreaped(rig.kestro().pid()); }, 5s))
                << "the old instance stayed";
        } else {
            ASSERT_TRUE(rig.waitForKestroLog(c.logPart, 10s)) << rig.kestroLog();
            EXPECT_NE(rig.kestroLog().find("this instance keeps running"), std::string::npos);
            EXPECT_TRUE(rig.kestro().running());
        }
        // Whoever runs now answers on the socket and holds the shortcuts.
        xcb_window_t window = startXlogo();
        ASSERT_NE(window, XCB_NONE);
        ASSERT_TRUE(rig.activate(window));
        press("rightHalf");
        EXPECT_TRUE(frameBecomes(window, expectedRegion("rightHalf", kWorkArea, kHeight)));
        EXPECT_EQ(run({"left-half"}).status, 0);
        EXPECT_TRUE(frameBecomes(window, expectedRegion("leftHalf", kWorkArea, kHeight)));
        for (pid_t pid : extraKestros_) ::kill(pid, SIGTERM);
        extraKestros_.clear();
    }
}

}  // namespace
}  // namespace kestro::x11test
