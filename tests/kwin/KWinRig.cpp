/*
 * Runs a private Plasma Wayland session in a temporary directory and lets tests drive it through
 * child processes, D-Bus calls and scripts loaded into KWin. start() brings up the session bus,
 * then KWin with Xwayland, then the tray services if asked for, and waits for one to answer before
 * it goes on to the next; the window, input and Kestro calls need that session. Questions about
 * windows go through evaluate(), which has KWin run a small script and picks the answer out of
 * KWin's log. Processes start through spawn(), whose counter also names their output files, and
 * fail() keeps the reason of the first failure.
 */
#include "KWinRig.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "WorldProcesses.h"
#include "XDisplays.h"

namespace kestro::kwintest {

namespace {

using nlohmann::json;

using testsupport::kXLockPrefix;
using testsupport::kXSocketDir;

// Creates missing parent directories first, so callers can name files deep in the rig's home. An
// existing file is replaced.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file.
// inputWithStop() relies on this while it polls for output that may not be there yet.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Anything but a JSON object, the discarded value of a failed parse included, gives the all-zero
// frame; a missing member counts as 0.
Frame frameOf(const json& j) {
    if (!j.is_object()) return {};
    return {j.value("x", 0), j.value("y", 0), j.value("width", 0), j.value("height", 0)};
}

// What differs between KWin generations for the rig, in one place. KESTRO_KWIN_MAJOR is the
// installed KWin's, found when the build is configured.
constexpr bool kPlasma6 = KESTRO_KWIN_MAJOR >= 6;
// kded, whose module is the tray watcher.
constexpr const char* kKded = kPlasma6 ? "kded6" : "kded5";
// The names every script the rig runs in KWin may use: windowList(), activeWindow(),
// activate(window), onWindowAdded(function) and area(kind, output index), over 5.27's clients and
// numbered screens or Plasma 6's windows and output objects.
constexpr const char* kScriptNames5 =
    "function windowList() { return workspace.clientList(); }\n"
    "function activeWindow() { return workspace.activeClient; }\n"
    "function activate(w) { workspace.activeClient = w; }\n"
    "function onWindowAdded(f) { workspace.clientAdded.connect(f); }\n"
    "function area(kind, index) { return workspace.clientArea(kind, index, "
    "workspace.currentDesktop); }\n";
// Both sets must define the same five functions with the same parameters, since probes and test
// scripts are written once against these names. Here area() turns the index into an output object,
// where the 5.27 set passes the number on.
constexpr const char* kScriptNames6 =
    "function windowList() { return workspace.windowList(); }\n"
    "function activeWindow() { return workspace.activeWindow; }\n"
    "function activate(w) { workspace.activeWindow = w; }\n"
    "function onWindowAdded(f) { workspace.windowAdded.connect(f); }\n"
    "function area(kind, index) { return workspace.clientArea(kind, workspace.screens[index], "
    "workspace.currentDesktop); }\n";
// Put as plain text in front of each script by evaluate() and loadScript(), so its functions are
// globals of that script and a script should not reuse their names.
constexpr const char* kScriptNames = kPlasma6 ? kScriptNames6 : kScriptNames5;
// KWin's MaximizeArea and ScreenArea, the same numbers in both.
constexpr int kMaximizeArea = 2, kScreenArea = 7;

// One window as the probes describe it.
constexpr const char* kDescribeWindow =
    "function (w) { var g = w.frameGeometry; return {id: String(w.internalId), caption: "
    "String(w.caption), x: Math.round(g.x), y: Math.round(g.y), width: Math.round(g.width), "
    "height: Math.round(g.height), active: w === activeWindow(), minimized: "
    "!!w.minimized, normal: !!w.normalWindow}; }";

}  // namespace

// Writes size before position, in the manner of X geometry strings: a frame at x 10, y 20 of 620
// by 400 prints as 620x400+10+20. placeWindow() uses it in its error message.
std::ostream& operator<<(std::ostream& out, const Frame& f) {
    return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout and
// once more after the last sleep. The deadline is not checked while the condition itself runs, so
// a condition that makes bus calls can carry the wait past the timeout.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The steady clock keeps the timeout right when the system time is changed during a test.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

KWinRig::KWinRig(Options options) : options_(options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-kwin-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, which is why it gets the
    // string's own buffer. dir_ is set only on success.
    if (::mkdtemp(pattern.data())) dir_ = pattern;
    ::chmod(dir_.c_str(), 0700);
    // This becomes XDG_RUNTIME_DIR, which has to belong to the user alone, hence the mode 0700 set
    // next. The bus socket lies beside it in dir_, while KWin's Wayland socket goes inside it.
    std::filesystem::create_directories(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    std::filesystem::create_directories(dir_ / "home/.config");
    std::filesystem::create_directories(dir_ / "home/.local/share/applications");
    // The process id is enough to tell names apart, because the socket lives in this rig's own
    // runtime directory: two rigs in one process share the name but not the directory.
    socket_ = "kestro-" + std::to_string(::getpid());
}

// Takes the session down from the outside in: Kestro and the clients first, then the tray host and
// kded, then KWin, and the bus last, since the others are connected to it. Files are removed only
// after the processes that use them have ended.
KWinRig::~KWinRig() {
    kestro_.terminate();
    for (auto* c : docks_) xcb_disconnect(c);
    for (auto& c : clients_) c.terminate(500ms);
    trayHost_.terminate(500ms);
    kded_.terminate(1s);
    kwin_.terminate();
    bus_.terminate(1s);
    // What KWin started and that left its process group, kcminit among them: it would hold
    // Xwayland's listening sockets, and with them the display number, after the world.
    testsupport::endProcessesWithHome(dir_ / "home");
    // xLock_ is set only once reserveXDisplay() has succeeded, so a rig that never got a display
    // number removes no lock or socket of anyone else. The error_code overloads keep a failed
    // removal from throwing out of the destructor.
    if (!xLock_.empty()) {
        std::error_code ec;
        std::filesystem::remove(xLock_, ec);
        std::filesystem::remove(xSocket_, ec);
    }
    // With KESTRO_KEEP_RIG set to whatever value, even an empty one, the directory stays behind
    // with the logs, the scripts and the home of the session.
    if (!std::getenv("KESTRO_KEEP_RIG")) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// Keeps the first message only, because later failures are usually consequences of it. It returns
// false so that callers can write return fail(...) in one step.
bool KWinRig::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
}

// The environment is built from nothing rather than inherited, so the display, bus and
// configuration of the desktop the tests run on do not reach the session. Only PATH and
// KESTRO_TRACE are taken over from outside.
std::vector<std::string> KWinRig::baseEnvironment() const {
    std::vector<std::string> env = {
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "HOME=" + (dir_ / "home").string(),
        "XDG_CONFIG_HOME=" + (dir_ / "home/.config").string(),
        "XDG_DATA_HOME=" + (dir_ / "home/.local/share").string(),
        "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
        "LANG=C.UTF-8",
    };
    // Empty until start() has seen the bus socket, so the bus daemon itself is started without
    // this variable and everything after it gets it.
    if (!busAddress_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    if (const char* trace = std::getenv("KESTRO_TRACE"))
        env.push_back("KESTRO_TRACE=" + std::string(trace));
    return env;
}

// The single place where the rig starts programs. A caller that passes fd3 and fd4 keeps its own
// copies of them and has to close those itself, as start() does.
ChildProcess KWinRig::spawn(const std::string& name, std::vector<std::string> argv,
                            std::vector<std::string> env, int fd3, int fd4) {
    // One counter serves all names, so no two processes share a file: a window started as number 5
    // writes window-5.out and window-5.err, and the next process of whatever name gets 6. Callers
    // that read the .out file later work out this name before they call spawn().
    const std::string base = name + "-" + std::to_string(spawnCount_++);
    ChildProcess::Options o;
    o.argv = std::move(argv);
    o.environment = std::move(env);
    o.stdoutPath = dir_ / (base + ".out");
    o.stderrPath = dir_ / (base + ".err");
    o.fd3 = fd3;
    o.fd4 = fd4;
    return ChildProcess(std::move(o));
}

// Xwayland's display, chosen here so that the clients know it before KWin starts: the first
// number with neither a lock nor a socket, taken with a lock file of our own, and its two
// listening sockets handed to KWin. A number whose abstract socket someone still holds (no file
// shows it) is passed over.
bool KWinRig::reserveXDisplay(int& fdPath, int& fdAbstract) {
    testsupport::ensureXSocketDir();
    for (int n = 40; n < 200; ++n) {
        const std::string lock = kXLockPrefix + std::to_string(n) + "-lock";
        const std::string path = std::string(kXSocketDir) + "/X" + std::to_string(n);
        // O_EXCL makes the claim atomic: of two processes trying the same number only one creates
        // the file, and the other moves on. The lock is taken before the socket is looked for, so
        // that no other program that respects the locks can step in between.
        int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        if (fd < 0) continue;
        // A socket file without a lock may still belong to a running server, so the number is
        // released and skipped rather than the file removed.
        if (std::filesystem::exists(path)) {
            ::close(fd);
            ::unlink(lock.c_str());
            continue;
        }
        // The X lock format is the process id right-aligned in ten columns and a newline: 4321
        // becomes six spaces, the four digits and the newline, 11 bytes, which fits the buffer
        // with its terminator.
        char pid[16];
        std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
        (void)!::write(fd, pid, std::strlen(pid));
        ::close(fd);
        // Returns a listening socket, or -1 when the name is taken. The address is zeroed first,
        // which also ends the path form with a null byte.
        auto listenOn = [](const std::string& name, bool abstract) {
            int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            socklen_t len;
            if (abstract) {
                a.sun_path[0] = '\0';
                std::memcpy(a.sun_path + 1, name.data(), name.size());
                // In an abstract address each byte counts up to the given length, trailing zeros
                // included, so the length must be exact. With sun_path at offset 2 and a name of
                // 18 characters it is 2 + 1 + 18 = 21; a length of sizeof a would bind a different
                // name from the one clients connect to.
                len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            } else {
                std::memcpy(a.sun_path, name.data(), name.size());
                len = sizeof a;
            }
            if (::bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(s, 16) != 0) {
                ::close(s);
                return -1;
            }
            // Out of the way of the descriptors the child gets them as.
            int high = ::fcntl(s, F_DUPFD, 20);
            ::close(s);
            return high;
        };
        fdPath = listenOn(path, false);
        fdAbstract = listenOn(path, true);
        // Both sockets are needed, so one failure gives up the number. The socket file has to be
        // unlinked by hand, while the abstract name vanishes when its descriptor is closed.
        if (fdPath < 0 || fdAbstract < 0) {
            if (fdPath >= 0) {
                ::close(fdPath);
                ::unlink(path.c_str());
            }
            if (fdAbstract >= 0) ::close(fdAbstract);
            ::unlink(lock.c_str());
            continue;
        }
        // From here on the files are the rig's, and the destructor removes them.
        xLock_ = lock;
        xSocket_ = path;
        xDisplay_ = ":" + std::to_string(n);
        return true;
    }
    return fail("no free X display number");
}

std::vector<std::string> KWinRig::kwinEnvironment() const {
    auto env = baseEnvironment();
    // evaluate() reads its answers from what scripts print, and this rule turns on the debug
    // category that carries those lines to KWin's standard error.
    env.push_back("QT_LOGGING_RULES=kwin_scripting.debug=true");
    env.push_back("KWIN_XKB_DEFAULT_KEYMAP=1");
    // Fake input for the tests' input tool: KWin 5.27 grants it to the program its desktop file
    // names (written in start()), Plasma 6 ignores that file and grants it with this.
    env.push_back("KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");
    return env;
}

std::vector<std::string> KWinRig::kwinArguments(bool xwayland) const {
    // Runs the copy that start() puts into the rig's directory, so start() must have made it
    // before these arguments are used.
    std::vector<std::string> argv = {(dir_ / "kwin_wayland").string(),
                                     "--virtual",
                                     "--width",
                                     std::to_string(options_.width),
                                     "--height",
                                     std::to_string(options_.height),
                                     "--output-count",
                                     std::to_string(options_.outputs),
                                     "--no-lockscreen",
                                     "--socket",
                                     socket_};
    // 3 and 4 are the descriptors that spawn() hands to the child as fd3 and fd4. A KWin started
    // without them must not get these options, which is the case in restartKWin().
    if (xwayland)
        argv.insert(argv.end(), {"--xwayland", "--xwayland-fd", "3", "--xwayland-fd", "4",
                                 "--xwayland-display", xDisplay_});
    return argv;
}

bool KWinRig::restartKWin() {
    kwin_.terminate();
    // The old name has to be gone from the bus first; otherwise the wait after the new start could
    // be satisfied by the KWin that is just leaving.
    if (!waitUntil([&] { return !serviceRegistered("org.kde.KWin"); }, 10s))
        return fail("KWin did not leave the bus");
    // The same Wayland socket name, as a restarted KWin has it; no Xwayland this time.
    kwin_ = spawn("kwin", kwinArguments(false), kwinEnvironment());
    if (!kwin_.started()) return fail(kwin_.startError());
    // Stops waiting as soon as the process exits instead of using up the 20 seconds. The check of
    // running() afterwards tells that early end from success.
    if (!waitUntil([&] { return serviceRegistered("org.kde.KWin") || !kwin_.running(); }, 20s) ||
        !kwin_.running())
        return fail("KWin did not come back: " + kwinLog());
    return true;
}

bool KWinRig::start() {
    if (dir_.empty()) return fail("no temporary directory");
    bus_ = spawn("dbus",
                 {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                  "--address=unix:path=" + (dir_ / "bus").string()},
                 baseEnvironment());
    // The daemon creates the socket file when it begins to listen, so the file's presence stands
    // for a bus that can be connected to.
    if (!waitUntil([&] { return std::filesystem::exists(dir_ / "bus"); }))
        return fail("the session bus did not start: " + bus_.readStderr());
    busAddress_ = "unix:path=" + (dir_ / "bus").string();

    // KWin offers fake input only to a program a desktop file names with the interface; it
    // reads the desktop files as it starts.
    writeText(dir_ / "home/.local/share/applications/kestro-fake-input.desktop",
              std::string("[Desktop Entry]\nType=Application\nName=Kestro test input\nExec=") +
                  KESTRO_FAKE_INPUT +
                  "\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    // And its screenshots only to one named with the D-Bus interface.
    writeText(dir_ / "home/.local/share/applications/kestro-kwin-screenshot.desktop",
              std::string("[Desktop Entry]\nType=Application\nName=Kestro test screenshot\nExec=") +
                  KESTRO_KWIN_SCREENSHOT +
                  "\nNoDisplay=true\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n");

    // The installed binary carries a file capability a container may refuse to grant; a copy
    // carries none.
    const auto kwin = dir_ / "kwin_wayland";
    std::error_code ec;
    // The copy must be in place before kwinArguments() names it, and restartKWin() starts the same
    // copy again.
    std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin, ec);
    if (ec) return fail("could not copy kwin_wayland: " + ec.message());

    int fdPath = -1, fdAbstract = -1;
    if (!reserveXDisplay(fdPath, fdAbstract)) return false;
    // The sockets already listen at this point, so an early X client queues instead of being
    // refused. The rig's own copies are closed right after the start, so that the sockets stay
    // open only as long as KWin's side holds them.
    kwin_ = spawn("kwin", kwinArguments(true), kwinEnvironment(), fdPath, fdAbstract);
    ::close(fdPath);
    ::close(fdAbstract);
    if (!kwin_.started()) return fail(kwin_.startError());
    if (!waitUntil([&] { return serviceRegistered("org.kde.KWin") || !kwin_.running(); }, 20s) ||
        !kwin_.running())
        return fail("KWin did not come up: " + kwinLog());
    // A connection to the socket alone would prove nothing, as it was listening before KWin
    // started. xcb_connect() also reads the server's setup reply, so a connection without error
    // means that Xwayland itself answered.
    const bool xReady = waitUntil(
        [&] {
            xcb_connection_t* c = xcb_connect(xDisplay_.c_str(), nullptr);
            const bool ok = c && !xcb_connection_has_error(c);
            // xcb_connect() returns an object even when it fails, and that has to be released too,
            // so each attempt disconnects whatever the result.
            xcb_disconnect(c);
            return ok;
        },
        20s);
    if (!xReady) return fail("Xwayland did not answer on " + xDisplay_ + ": " + kwinLog());

    if (!options_.tray) return true;
    // The tray watcher: kded's module, loaded by hand as a bare session has no plasmashell.
    // kded registers shortcuts as it starts and waits for KWin's shortcut service meanwhile.
    // It runs the desktop's configuration updates first and waits half a minute for the two of
    // KRunner's, which hang in a bare session: they are marked done.
    writeText(dir_ / "home/.config/kconf_updaterc",
              "[krunnerglobalshortcuts2.upd]\ndone=5.22KRunnerGlobalShortcuts\n\n"
              "[krunnerhistory.upd]\ndone=5.21KRunnerHistory\n");
    if (!waitUntil([&] { return serviceRegistered("org.kde.kglobalaccel"); }, 20s))
        return fail("KWin's shortcut service did not come up: " + kwinLog());
    auto kdedEnv = baseEnvironment();
    // kded is a Qt program and its environment names no display, so it gets the platform plugin
    // that needs none.
    kdedEnv.push_back("QT_QPA_PLATFORM=offscreen");
    const std::string kdedService = std::string("org.kde.") + kKded;
    kded_ = spawn("kded", {kKded}, kdedEnv);
    if (!waitUntil([&] { return serviceRegistered(kdedService) || !kded_.running(); }, 20s) ||
        !kded_.running())
        return fail(std::string(kKded) + " did not come up: " + kded_.readStderr());
    // kded answers before it takes requests to load modules: ask until the watcher is there.
    const bool watcher = waitUntil(
        [&] {
            // Looks before asking, so that no further load request goes out once the watcher has
            // its name. The result of the request is ignored because early ones are expected to
            // fail; only the name on the bus counts.
            if (serviceRegistered("org.kde.StatusNotifierWatcher")) return true;
            busCall({"--dest", kdedService, "--object-path", "/kded", "--method",
                     kdedService + ".loadModule", "statusnotifierwatcher"});
            return serviceRegistered("org.kde.StatusNotifierWatcher");
        },
        40s);
    if (!watcher) return fail("the tray watcher did not come up: " + kded_.readStderr());
    // And a host, as the panel is in a Plasma session: without one, Plasma 6's watcher says
    // items cannot be shown, and programs keep their tray icons to themselves.
    // kded6 takes the watcher's name before its object is there.
    auto hostRegistered = [&] {
        return busCall({"--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                        "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                        "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"});
    };
    // Here a reply of either value is enough, as it shows that the object exists. Whether the
    // value is true is asked only after the tray host has been started.
    if (!waitUntil([&] { return hostRegistered().has_value(); }, 20s))
        return fail("the tray watcher's object did not come up: " + kded_.readStderr());
    trayHost_ = spawn("tray-host", {KESTRO_TRAY_HOST}, baseEnvironment());
    const bool hosted = waitUntil(
        [&] {
            auto reply = hostRegistered();
            return (reply && reply->find("true") != std::string::npos) || !trayHost_.running();
        },
        20s);
    if (!hosted || !trayHost_.running())
        return fail("no tray host registered: " + trayHost_.readStderr());
    return true;
}

// Runs gdbus as a process of its own and returns its output as printed, a tuple such as (true,)
// that callers search for text. A timeout, a death by signal and a nonzero exit all give none.
std::optional<std::string> KWinRig::busCall(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"gdbus", "call", "--address", busAddress_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Has to be read before spawn() raises the counter: at 7 the output goes to gdbus-7.out, and
    // afterwards the counter says 8.
    const std::string base = "gdbus-" + std::to_string(spawnCount_);
    auto call = spawn("gdbus", argv, baseEnvironment());
    if (!call.waitForExit(10s)) return std::nullopt;
    auto status = call.waitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return readText(dir_ / (base + ".out"));
}

// Asks the bus daemon whether someone owns the name, so the service itself is not contacted and
// may not be ready for calls yet. A failed call counts as not registered.
bool KWinRig::serviceRegistered(const std::string& service) {
    auto reply =
        busCall({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                 "--method", "org.freedesktop.DBus.NameHasOwner", service});
    return reply && reply->find("true") != std::string::npos;
}

// The answer travels through the log: the script prints a token unique to this call, a space and
// the JSON on one line, and the log is polled until that line is complete. An expression that
// throws prints nothing and ends in none after five seconds.
std::optional<std::string> KWinRig::evaluate(const std::string& expression) {
    const std::string token = "KESTRO-PROBE-" + std::to_string(++probeCount_);
    const auto path = dir_ / (token + ".js");
    writeText(path, std::string(kScriptNames) + "var describe = " + kDescribeWindow +
                        ";\nprint(\"" + token + " \" + JSON.stringify(" + expression + "));\n");
    auto id = busCall({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                       "org.kde.kwin.Scripting.loadScript", path.string(), token});
    if (!id) return std::nullopt;
    busCall({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
             "org.kde.kwin.Scripting.start"});
    std::optional<std::string> result;
    waitUntil(
        [&] {
            const std::string log = kwinLog();
            // The space belongs to the search, so that probe 1 does not match the line of probe
            // 12.
            const auto at = log.find(token + " ");
            if (at == std::string::npos) return false;
            const auto end = log.find('\n', at);
            // The log may be read while KWin is still writing the line, so without its newline the
            // answer counts as not there yet.
            if (end == std::string::npos) return false;
            // Cuts out what lies between the space and the newline. With the 14-character token
            // KESTRO-PROBE-1 found at 100 and the newline at 120, it takes 5 characters from 115
            // on, the length of false.
            result = log.substr(at + token.size() + 1, end - at - token.size() - 1);
            return true;
        },
        5s);
    // Unloaded whether or not an answer came, so that probes, which the wait loops run many times
    // over, do not pile up in KWin.
    busCall({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
             "org.kde.kwin.Scripting.unloadScript", token});
    return result;
}

// An empty list means either no normal windows or no usable answer from KWin; callers cannot tell
// the two apart and simply poll again.
std::vector<WindowInfo> KWinRig::windows() {
    std::vector<WindowInfo> list;
    auto text = evaluate("windowList().map(describe)");
    if (!text) return list;
    // With exceptions turned off, text that is not JSON gives a discarded value, which the array
    // check below turns away.
    const json j = json::parse(*text, nullptr, false);
    if (!j.is_array()) return list;
    for (const auto& w : j) {
        // Leaves out what KWin does not count as a normal window, such as the dock that addDock()
        // creates.
        if (!w.is_object() || !w.value("normal", false)) continue;
        list.push_back({w.value("id", ""), w.value("caption", ""), frameOf(w),
                        w.value("active", false), w.value("minimized", false)});
    }
    return list;
}

// Gives up after the default five seconds and reports no error: the caller compares the result. A
// window that was never seen yields the all-zero frame.
Frame KWinRig::settledFrame(const std::string& caption, const Frame& expected) {
    Frame last;
    waitUntil([&] {
        auto w = window(caption);
        if (w) last = w->frame;
        return w && w->frame == expected;
    });
    return last;
}

// If several windows share a caption, the first in KWin's list is returned, so tests need distinct
// captions.
std::optional<WindowInfo> KWinRig::window(const std::string& caption) {
    for (auto& w : windows())
        if (w.caption == caption) return w;
    return std::nullopt;
}

// None means that KWin did not answer. An answer that is not a JSON object gives an all-zero frame
// instead, and the same goes for outputGeometry().
std::optional<Frame> KWinRig::workArea(int index) {
    auto text =
        evaluate("area(" + std::to_string(kMaximizeArea) + ", " + std::to_string(index) + ")");
    if (!text) return std::nullopt;
    return frameOf(json::parse(*text, nullptr, false));
}

std::optional<Frame> KWinRig::outputGeometry(int index) {
    auto text =
        evaluate("area(" + std::to_string(kScreenArea) + ", " + std::to_string(index) + ")");
    if (!text) return std::nullopt;
    return frameOf(json::parse(*text, nullptr, false));
}

// The client gets only one of the two display variables along with the matching Qt platform, so it
// cannot fall back to the other protocol unnoticed.
bool KWinRig::startWindow(const std::string& caption, bool wayland, int width, int height) {
    auto env = baseEnvironment();
    if (wayland) {
        env.push_back("WAYLAND_DISPLAY=" + socket_);
        env.push_back("QT_QPA_PLATFORM=wayland");
    } else {
        env.push_back("DISPLAY=" + xDisplay_);
        env.push_back("QT_QPA_PLATFORM=xcb");
    }
    // Stored before the wait, because awaitWindow() looks at the last entry. The order of this
    // list is also the index that clientLog() takes, and a client whose window never became active
    // keeps its place in it.
    clients_.push_back(
        spawn("window",
              {KESTRO_TEST_WINDOW, caption, std::to_string(width), std::to_string(height)}, env));
    return awaitWindow(caption);
}

bool KWinRig::startStubbornWindow(const std::string& caption) {
    auto env = baseEnvironment();
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    clients_.push_back(spawn("stubborn", {KESTRO_STUBBORN_WINDOW, caption}, env));
    return awaitWindow(caption);
}

bool KWinRig::awaitWindow(const std::string& caption) {
    if (!clients_.back().started()) return fail(clients_.back().startError());
    const bool shown = waitUntil(
        [&] {
            auto w = window(caption);
            // Shown is not enough: waiting for the focus as well means that input sent right
            // afterwards goes to this window.
            return w && w->active;
        },
        15s);
    if (!shown) return fail("the window " + caption + " did not become active");
    return true;
}

// Works in two steps: a script takes the window out of its tile and its maximised state and sets
// the frame, then the rig polls until KWin reports exactly that frame, since a client may need
// time to follow or may settle on another size.
bool KWinRig::placeWindow(const std::string& caption, const Frame& f) {
    const std::string move =
        "(function () { var l = windowList(); for (var i = 0; i < l.length; ++i) if "
        "(l[i].caption === " +
        json(caption).dump() +
        ") { if (l[i].tile) l[i].tile = null; l[i].setMaximize(false, false); "
        "l[i].frameGeometry = {x: " +
        std::to_string(f.x) + ", y: " + std::to_string(f.y) +
        ", width: " + std::to_string(f.width) + ", height: " + std::to_string(f.height) +
        "}; return true; } return false; })()";
    // The script's own true or false arrives as JSON text, hence the comparison with a string. No
    // answer at all compares unequal too and takes the same way out.
    if (evaluate(move) != "true") return fail("could not place " + caption);
    std::optional<WindowInfo> w;
    if (waitUntil([&] {
            w = window(caption);
            return w && w->frame == f;
        }))
        return true;
    std::ostringstream where;
    if (w) where << w->frame;
    return fail("could not place " + caption + " (it is at " + where.str() + ")");
}

bool KWinRig::addDock(int height) {
    // Taken before the dock exists, as the wait at the end measures the loss of height against it.
    auto before = workArea(0);
    // A dock of our own on Xwayland: type dock, a strut at the bottom. The rig's connection
    // keeps it alive; it goes with the rig.
    xcb_connection_t* c = xcb_connect(xDisplay_.c_str(), nullptr);
    if (!c || xcb_connection_has_error(c)) return fail("no connection to Xwayland");
    // Creates the atom if the server does not know it yet. Each call waits for a reply, and a
    // missing reply gives XCB_NONE; the reply was allocated by xcb and is freed here.
    auto atom = [&](const char* name) {
        auto r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    };
    const auto screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    // For a dock of 40 on an output 900 high, the window starts at y 860 and fills the last 40
    // rows.
    const int16_t y = static_cast<int16_t>(options_.height - height);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, y,
                      static_cast<uint16_t>(options_.width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // Type and strut are set before the window is mapped, so that KWin finds both when it first
    // takes the window in.
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        1, &dock);
    // The order is left, right, top, bottom, then a start and an end for each of these edges. With
    // a height of 40 and a width of 1440 the fourth value is 40 and the last pair runs from 0 to
    // 1439, as the end is inclusive.
    const uint32_t strut[12] = {0, 0, 0, static_cast<uint32_t>(height),
                                0, 0, 0, 0,
                                0, 0, 0, static_cast<uint32_t>(options_.width - 1)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_map_window(c, w);
    // xcb only queues requests, so without the flush the map request could stay in the buffer
    // while the rig waits for its effect.
    xcb_flush(c);
    docks_.push_back(c);
    return waitUntil([&] {
               // For 40 pixels on an area 900 high this waits for 860. If the area could not be
               // read beforehand the condition cannot hold, and the call fails after the timeout.
               auto now = workArea(0);
               return now && before && now->height == before->height - height;
           }) ||
           fail("KWin's work area did not leave the dock out");
}

// Unlike a probe, the script is not unloaded here, so its signal handlers keep running. True says
// that both bus calls went through; what the script itself does shows in kwinLog().
bool KWinRig::loadScript(const std::string& name, const std::string& source) {
    const auto path = dir_ / (name + ".js");
    writeText(path, kScriptNames + source);
    auto id = busCall({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                       "org.kde.kwin.Scripting.loadScript", path.string(), name});
    if (!id) return fail("KWin did not load " + name);
    return busCall({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                    "org.kde.kwin.Scripting.start"})
        .has_value();
}

bool KWinRig::input(const std::vector<std::string>& steps, std::string* output) {
    auto env = baseEnvironment();
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    std::vector<std::string> argv = {KESTRO_FAKE_INPUT};
    argv.insert(argv.end(), steps.begin(), steps.end());
    const std::string base = "input-" + std::to_string(spawnCount_);
    auto tool = spawn("input", argv, env);
    if (!tool.waitForExit(20s)) return fail("fake input did not finish");
    // Filled before the exit status is judged, so a caller also gets the output of a run that
    // failed.
    if (output) *output = readText(dir_ / (base + ".out"));
    auto status = tool.waitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return fail("fake input failed: " + tool.readStderr());
    return true;
}

// The tool runs beside the test: the first output in its file serves as the stamp, atStamp() is
// called in this thread, and only then is the tool waited for. What atStamp() does therefore has
// to fit into the steps that follow the stamp.
bool KWinRig::inputWithStop(const std::vector<std::string>& steps,
                            const std::function<void()>& atStamp) {
    auto env = baseEnvironment();
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    std::vector<std::string> argv = {KESTRO_FAKE_INPUT};
    argv.insert(argv.end(), steps.begin(), steps.end());
    const std::string base = "input-" + std::to_string(spawnCount_);
    auto tool = spawn("input", argv, env);
    // An exit of the tool ends this wait as well, and the exit status below then decides the
    // result.
    if (!waitUntil([&] { return !readText(dir_ / (base + ".out")).empty() || !tool.running(); },
                   20s))
        return fail("fake input did not reach its stamp");
    atStamp();
    if (!tool.waitForExit(20s)) return fail("fake input did not finish");
    auto status = tool.waitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return fail("fake input failed: " + tool.readStderr());
    return true;
}

bool KWinRig::screenshotsOffered() {
    auto reply = busCall({"--dest", "org.kde.KWin", "--object-path", "/org/kde/KWin/ScreenShot2",
                          "--method", "org.freedesktop.DBus.Introspectable.Introspect"});
    // Introspection returns XML that lists the object's interfaces, so finding the name there
    // shows that it is offered without taking a picture.
    return reply && reply->find("org.kde.KWin.ScreenShot2") != std::string::npos;
}

bool KWinRig::screenshot(const std::filesystem::path& png) {
    std::filesystem::create_directories(png.parent_path());
    // The base environment is enough, since the tool reaches KWin over the bus and needs no
    // Wayland display.
    auto tool = spawn("screenshot", {KESTRO_KWIN_SCREENSHOT, png.string()}, baseEnvironment());
    if (!tool.waitForExit(20s)) return fail("the screenshot did not finish");
    auto status = tool.waitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return fail("no screenshot: " + tool.readStderr());
    return true;
}

// The whole combination goes into one input() call, so a single tool process holds the keys. The
// keys 29 and 125 become key 29 down, key 125 down, key 125 up, key 29 up.
bool KWinRig::pressKeys(const std::vector<int>& keys) {
    std::vector<std::string> steps;
    for (int k : keys) steps.insert(steps.end(), {"key", std::to_string(k), "down"});
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        steps.insert(steps.end(), {"key", std::to_string(*it), "up"});
    return input(steps);
}

std::vector<std::string> KWinRig::kestroEnvironment() const {
    auto env = baseEnvironment();
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    env.push_back("XDG_SESSION_TYPE=wayland");
    env.push_back("XDG_CURRENT_DESKTOP=KDE");
    env.push_back("DISPLAY=" + xDisplay_);
    // startKestro() and runKestro() both get this directory, so a command line run and the running
    // program work with the same instance.
    env.push_back("KESTRO_INSTANCE_DIR=" + (dir_ / "kestro-instance").string());
    return env;
}

bool KWinRig::startKestro(const std::string& defaultsJson) {
    // With an empty argument nothing is written, and a file left by an earlier start in this rig
    // stays in force.
    if (!defaultsJson.empty()) writeText(dir_ / "home/.config/kestro/defaults.json", defaultsJson);
    std::filesystem::create_directories(dir_ / "kestro-instance");
    ::chmod((dir_ / "kestro-instance").c_str(), 0700);
    kestro_ = spawn("kestro", {KESTRO_EXECUTABLE}, kestroEnvironment());
    if (!kestro_.started()) return fail(kestro_.startError());
    const bool ready = waitUntil(
        [&] {
            // Each start writes to a fresh log file, so a ready line from an earlier run cannot
            // satisfy this wait.
            return kestroLog().find("Kestro: ready") != std::string::npos || !kestro_.running();
        },
        20s);
    if (!ready || !kestro_.running())
        return fail("kestro did not get ready; it said:\n" + kestroLog());
    return true;
}

// Returns -1 on a timeout or a death by signal, which cannot be mistaken for an exit status, as
// those run from 0 to 255. error() is left alone, because tests may expect a nonzero status, and
// after a timeout errorOutput is not touched.
int KWinRig::runKestro(const std::vector<std::string>& arguments, std::string* errorOutput) {
    std::vector<std::string> argv = {KESTRO_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto run = spawn("kestro-cli", argv, kestroEnvironment());
    if (!run.waitForExit(20s)) return -1;
    if (errorOutput) *errorOutput = run.readStderr();
    auto status = run.waitStatus();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace kestro::kwintest
