/*
 * Builds a private GNOME session in a temporary directory and drives it for a test. Two message
 * buses, a headless Shell, client windows and Kestro run as child processes whose environment
 * points into that directory. start() brings up the buses, then puts the extension and settings in
 * place, then starts the Shell; windows and Kestro come after that, because they are given its
 * Wayland socket, X display and authority file. Questions and input for the Shell go through
 * testing(), which runs gdbus by way of busCall() and returns the printed reply for the caller to
 * parse. newLogin() replaces the Shell but keeps the buses and the home directory, so what Kestro
 * installed there is found again.
 */
#include "GnomeRig.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "WorldProcesses.h"
#include "XDisplays.h"

namespace kestro::gnometest {

namespace {

using nlohmann::json;

// Names the extension's folder and its entry in enabled-extensions; the Shell matches the two, so
// they have to stay the same string.
constexpr const char* kUuid = "kestro@kestro.io";
using testsupport::kXLockPrefix;
using testsupport::kXSocketDir;

// What differs between GNOME Shell versions for the rig, in one place. KESTRO_GNOME_SHELL_MAJOR is
// the installed Shell's, found when the build is configured, which also picks the form of the
// extension installed here (KESTRO_GNOME_EXTENSION_DIR): 45 and later load ES modules only, and
// the test methods reach the Shell's own modules with import() there.
constexpr bool kShellModules = KESTRO_GNOME_SHELL_MAJOR >= 45;

// Replaces the whole file. The stream is a temporary, closed at the end of its statement, so a
// process started next reads the complete text.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// gdbus prints a reply as a GVariant tuple: ('text',) or (true,). The first string in it.
std::optional<std::string> firstString(const std::string& reply) {
    const auto open = reply.find('\'');
    // A reply without a quoted string, such as (true,), gives nothing.
    if (open == std::string::npos) return std::nullopt;
    std::string out;
    for (size_t i = open + 1; i < reply.size(); ++i) {
        const char c = reply[i];
        if (c == '\\' && i + 1 < reply.size()) {
            out += reply[++i];
            continue;
        }
        if (c == '\'') return out;
        out += c;
    }
    // The closing quote never came: half a string is not returned.
    return std::nullopt;
}

// Takes x, y, width, height in that order. Anything but an array of four gives a default Frame,
// while an element that is not a number makes get<int>() throw.
Frame frameOf(const json& j) {
    if (!j.is_array() || j.size() != 4) return {};
    return {j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
}

// A system bus that lets anything through: gnome-shell only needs one to be there.
constexpr const char* kSystemBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@PATH@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

}  // namespace

// Size first, then position, as X geometry strings have it: {0, 32, 720, 868} prints as
// 720x868+0+32. Failed frame checks show this form.
std::ostream& operator<<(std::ostream& out, const Frame& f) {
    return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep. A slow condition is not interrupted, so the wait can last longer
// than the timeout.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// Looks for the home folder inside the rig's directory, because that is the value
// baseEnvironment() gives its children as HOME.
std::vector<int> processesUsing(const std::filesystem::path& directory) {
    return testsupport::processesWithHome(directory / "home");
}

GnomeRig::GnomeRig(Options options) : options_(options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-gnome-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern is the path afterwards. On
    // failure dir_ stays empty, which start() checks first.
    if (::mkdtemp(pattern.data())) dir_ = pattern;
    ::chmod(dir_.c_str(), 0700);
    // This becomes XDG_RUNTIME_DIR, which has to be closed to other users, hence the mode 0700 set
    // on it next.
    std::filesystem::create_directories(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    std::filesystem::create_directories(dir_ / "home/.config");
    std::filesystem::create_directories(dir_ / "home/.local/share");
    // Two rigs in one process get the same name but do not collide: the socket is made in the
    // runtime folder of each rig's own directory.
    socket_ = "kestro-gnome-" + std::to_string(::getpid());
}

// Stops things in the reverse order of their need: Kestro and the clients while the Shell is still
// there, then the Shell, and last the buses it talks on.
GnomeRig::~GnomeRig() {
    kestro_.terminate();
    for (auto& c : clients_) c.terminate(500ms);
    shell_.terminate(3s);
    bus_.terminate(1s);
    systemBus_.terminate(1s);
    // Xwayland leaves its socket and lock behind when the Shell is killed.
    removeXDisplayLeftovers();
    // Set to any value, even an empty one, the variable keeps the directory with the output of the
    // processes for a look afterwards.
    if (!std::getenv("KESTRO_KEEP_RIG")) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// Keeps the first message only, as later failures tend to follow from it. Returns false so that a
// caller can write return fail(...).
bool GnomeRig::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
}

// Built up from nothing instead of copied from the test's own environment, so the developer's
// session, settings and displays are not passed on. Of the caller's variables only PATH and
// KESTRO_TRACE are carried over.
std::vector<std::string> GnomeRig::baseEnvironment() const {
    std::vector<std::string> env = {
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "HOME=" + (dir_ / "home").string(),
        "XDG_CONFIG_HOME=" + (dir_ / "home/.config").string(),
        "XDG_DATA_HOME=" + (dir_ / "home/.local/share").string(),
        "XDG_CACHE_HOME=" + (dir_ / "home/.cache").string(),
        "XDG_STATE_HOME=" + (dir_ / "home/.local/state").string(),
        "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
        // A system data folder of the world's own first, where a package would put the extension.
        "XDG_DATA_DIRS=" + (dir_ / "share").string() + ":/usr/local/share:/usr/share",
        "LANG=C.UTF-8",
        // The settings in a file of the world's own, read by the Shell and by gsettings alike.
        "GSETTINGS_BACKEND=keyfile",
        "NO_AT_BRIDGE=1",
    };
    // Both addresses are empty until start() has seen the sockets, so the two bus daemons
    // themselves are started without them.
    if (!busAddress_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    if (!systemBusAddress_.empty()) env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBusAddress_);
    if (const char* trace = std::getenv("KESTRO_TRACE"))
        env.push_back("KESTRO_TRACE=" + std::string(trace));
    return env;
}

ChildProcess GnomeRig::spawn(const std::string& name, std::vector<std::string> argv,
                             std::vector<std::string> env) {
    // The counter keeps the output files of repeated runs apart: with the counter at 7, "gdbus"
    // writes gdbus-7.out and gdbus-7.err. busCall() and runKestro() work out the same name
    // beforehand, so a change of the pattern has to be made there too.
    const std::string base = name + "-" + std::to_string(spawnCount_++);
    ChildProcess::Options o;
    o.argv = std::move(argv);
    o.environment = std::move(env);
    o.stdoutPath = dir_ / (base + ".out");
    o.stderrPath = dir_ / (base + ".err");
    return ChildProcess(std::move(o));
}

// Xwayland's display: the first number with neither a lock nor a socket. Mutter takes the lock
// itself as it starts Xwayland; the number it ended up with is read back from the Shell.
bool GnomeRig::chooseXDisplay() {
    testsupport::ensureXSocketDir();
    // The starting number depends on the process id, so test programs running side by side seldom
    // try the same one: id 12345 starts at 60 + 45 = 105. The search ends at 399.
    for (int n = 60 + ::getpid() % 100; n < 400; ++n) {
        std::error_code ec;
        if (std::filesystem::exists(std::string(kXLockPrefix) + std::to_string(n) + "-lock", ec) ||
            std::filesystem::exists(std::string(kXSocketDir) + "/X" + std::to_string(n), ec))
            continue;
        xDisplay_ = ":" + std::to_string(n);
        return true;
    }
    return fail("no free X display number");
}

std::string GnomeRig::xAuthority() const {
    // Mutter writes a new one for each Xwayland it starts: the newest is in force.
    std::filesystem::path newest;
    std::filesystem::file_time_type newestTime{};
    std::error_code ec;
    // With an error code a folder that cannot be read gives an empty loop, and so an empty path,
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "run", ec)) {
        const auto name = entry.path().filename().string();
        if (name.rfind(".mutter-Xwaylandauth.", 0) != 0) continue;
        const auto time = entry.last_write_time(ec);
        // The first match is taken whatever its time, since a default file time need not lie
        // before the times of real files.
        if (newest.empty() || time > newestTime) {
            newest = entry.path();
            newestTime = time;
        }
    }
    return newest.string();
}

bool GnomeRig::start() {
    if (dir_.empty()) return fail("no temporary directory");
    // GNOME Shell exits at start without a system bus (it asks logind and others there).
    writeText(dir_ / "system.conf", [&] {
        std::string config = kSystemBusConfig;
        // 6 is the length of "@PATH@"; the placeholder must stay in the configuration, as
        // replace() throws when find() returns npos.
        config.replace(config.find("@PATH@"), 6, (dir_ / "system").string());
        return config;
    }());
    // With --nofork the daemon stays the process that was spawned, so the destructor's terminate()
    // reaches the bus itself. The same holds for the session bus below.
    systemBus_ = spawn("system-bus",
                       {"dbus-daemon", "--config-file=" + (dir_ / "system.conf").string(),
                        "--nofork", "--nopidfile"},
                       baseEnvironment());
    bus_ = spawn("dbus",
                 {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                  "--address=unix:path=" + (dir_ / "bus").string()},
                 baseEnvironment());
    if (!waitUntil([&] {
            return std::filesystem::exists(dir_ / "bus") &&
                   std::filesystem::exists(dir_ / "system");
        }))
        return fail("the buses did not start: " + bus_.readStderr() + systemBus_.readStderr());
    // From here on baseEnvironment() hands out both addresses, so this has to come before the
    // Shell, gdbus or Kestro is spawned.
    busAddress_ = "unix:path=" + (dir_ / "bus").string();
    systemBusAddress_ = "unix:path=" + (dir_ / "system").string();

    // The extension and the Shell's settings, in place before the Shell starts: an extension
    // installed later loads only at the next login. It sits where a package puts it (a system
    // data folder of the world's own) and is switched on, as the user would.
    if (options_.extension) {
        const auto installed = dir_ / "share/gnome-shell/extensions" / kUuid;
        std::error_code ec;
        // Only the parent folder is made: the recursive copy creates the extension's own folder.
        std::filesystem::create_directories(installed.parent_path());
        std::filesystem::copy(KESTRO_GNOME_EXTENSION_DIR, installed,
                              std::filesystem::copy_options::recursive, ec);
        if (ec) return fail("could not install the extension: " + ec.message());
        if (!addTestMethods(installed)) return false;
    }
    // GLib's keyfile backend reads this path under XDG_CONFIG_HOME. The list names the extension
    // even when options_.extension is false and none was put in place.
    writeText(dir_ / "home/.config/glib-2.0/settings/keyfile",
              "[org/gnome/shell]\nwelcome-dialog-last-shown-version='999'\nenabled-extensions=['" +
                  std::string(kUuid) + "']\n");
    return startShell(options_.extension);
}

// Has to run before the Shell starts, since the Shell loads testing.js together with the
// extension. An earlier copy is overwritten, so the call can be repeated.
bool GnomeRig::addTestMethods(const std::filesystem::path& extension) {
    std::error_code ec;
    std::filesystem::copy_file(KESTRO_GNOME_TESTING_JS, extension / "testing.js",
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec || fail("could not add the test methods: " + ec.message());
}

// Starts a Shell on a newly chosen X display and returns once clients can connect to it.
// withExtension says whether the extension's bus name and test methods are to be waited for; when
// it is not installed, waiting for them would only time out.
bool GnomeRig::startShell(bool withExtension) {
    if (!chooseXDisplay()) return false;
    auto env = baseEnvironment();
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.push_back("LD_PRELOAD=" + std::string(KESTRO_XWAYLAND_DISPLAY_LIBRARY));
    // The number goes without its colon: ":105" is passed as "105".
    env.push_back("KESTRO_XWAYLAND_DISPLAY=" + xDisplay_.substr(1));
    if (kShellModules) env.push_back("KESTRO_SHELL_MODULES=1");
    std::vector<std::string> argv = {"gnome-shell", "--headless", "--wayland", "--wayland-display",
                                     socket_};
    // Zero or a negative count still gives one monitor. All have the same size: two of 1440 x 900
    // pass the option twice.
    for (int i = 0; i < std::max(1, options_.monitors); ++i) {
        argv.push_back("--virtual-monitor");
        argv.push_back(std::to_string(options_.width) + "x" + std::to_string(options_.height));
    }
    shell_ = spawn("gnome-shell", argv, env);
    if (!shell_.started()) return fail(shell_.startError());
    // Kept apart from shell_, as removeXDisplayLeftovers() needs the id after the Shell has ended.
    shellPid_ = shell_.pid();
    // The wait also ends when the Shell exits, so a crash at start is reported at once and not
    // after 30 seconds. That is why running() is asked again below.
    const bool up = waitUntil(
        [&] {
            return !shell_.running() || (serviceRegistered("org.gnome.Shell") &&
                                         (!withExtension || serviceRegistered("io.kestro.Shell")));
        },
        30s);
    if (!up || !shell_.running()) return fail("GNOME Shell did not come up: " + shellLog());
    // Its name on the bus comes before its sockets: a client started then finds no display.
    if (!waitUntil([&] {
            return std::filesystem::exists(dir_ / "run" / socket_) &&
                   std::filesystem::exists(std::string(kXSocketDir) + "/X" + xDisplay_.substr(1));
        }))
        return fail("GNOME Shell has no Wayland or X socket: " + shellLog());
    // Without the extension there are no test methods to ask, so this branch returns before the
    // display is read back and xDisplay_ keeps the number chosen above.
    if (!withExtension) {
        // Up once the Shell tells its version, as it does when a session's programs start (GNOME
        // 48 takes its name on the bus before its objects are there).
        const bool answers = waitUntil(
            [&] {
                return busCall({"--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                                "--method", "org.freedesktop.DBus.Properties.Get",
                                "org.gnome.Shell", "ShellVersion"})
                    .has_value();
            },
            20s);
        return answers || fail("GNOME Shell did not tell its version: " + shellLog());
    }
    // Up once the start-up animation is over and the overview is gone.
    if (!waitUntil([&] { return testing("Ready") == "(true,)\n"; }, 20s))
        return fail("GNOME Shell did not finish starting: " + shellLog());
    // The Shell's own answer replaces the chosen number: a reply of (':106',) makes xDisplay_
    // ":106". Without a usable name the chosen one stays.
    auto display = testing("XDisplay");
    if (display) {
        if (auto name = firstString(*display); name && !name->empty()) xDisplay_ = *name;
    }
    return true;
}

// Ends the programs and the Shell and starts a new Shell on the same buses and home. Kestro and
// the windows are not started again; the caller does that.
bool GnomeRig::newLogin() {
    kestro_.terminate();
    for (auto& c : clients_) c.terminate(500ms);
    clients_.clear();
    shell_.terminate(3s);
    // Must come before startShell(), which overwrites the display number and process id that this
    // cleans up after.
    removeXDisplayLeftovers();
    const auto installed = dir_ / "home/.local/share/gnome-shell/extensions" / kUuid;
    // Only a copy in the user's own data folder counts here, the one Kestro installs. Without it
    // the new Shell is started with no wait for the extension.
    const bool present = std::filesystem::exists(installed / "metadata.json");
    if (present && !addTestMethods(installed)) return false;
    if (!startShell(present)) return false;
    // The Shell has read the test methods: Kestro finds its copy as it wrote it (a file added
    // there would make it the user's, to be set aside).
    std::error_code ec;
    if (present) std::filesystem::remove(installed / "testing.js", ec);
    return true;
}

void GnomeRig::removeXDisplayLeftovers() {
    // No display chosen yet, as when start() failed early: substr(1) on an empty string would
    // throw, and this also runs in the destructor.
    if (xDisplay_.empty()) return;
    std::error_code ec;
    const std::string number = xDisplay_.substr(1);
    // The error code covers files that are already gone, which is the normal case after a Shell
    // that cleaned up itself.
    std::filesystem::remove(std::string(kXLockPrefix) + number + "-lock", ec);
    std::filesystem::remove(std::string(kXSocketDir) + "/X" + number, ec);
    // Mutter also takes a second display for the X11 services it runs itself: its lock, like
    // the first one's, names the Shell.
    if (shellPid_ > 0) testsupport::removeXDisplaysOf(shellPid_);
}

// Runs one gdbus call and returns what it printed. A timeout, a signal or a non-zero exit, as for
// an error reply from the service, gives nothing, so a test can check for a refused call by the
// missing value.
std::optional<std::string> GnomeRig::busCall(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"gdbus", "call", "--address", busAddress_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Has to be read before spawn(), which uses this number and then counts on.
    const std::string base = "gdbus-" + std::to_string(spawnCount_);
    auto call = spawn("gdbus", argv, baseEnvironment());
    const bool exited = call.waitForExit(10s);
    std::optional<std::string> out;
    auto status = call.waitStatus();
    if (exited && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        out = readText(dir_ / (base + ".out"));
    std::error_code ec;
    // Waits call this many times a second, so the output files are removed at once instead of
    // piling up in the directory.
    std::filesystem::remove(dir_ / (base + ".out"), ec);
    std::filesystem::remove(dir_ / (base + ".err"), ec);
    return out;
}

// Asks the bus, not the service, so the question neither starts the service nor waits for it. A
// failed call counts as not registered.
bool GnomeRig::serviceRegistered(const std::string& service) {
    auto reply =
        busCall({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                 "--method", "org.freedesktop.DBus.NameHasOwner", service});
    return reply && reply->find("true") != std::string::npos;
}

// Calls a method that testing.js adds to the extension, so it gives nothing on a Shell running
// without that file. Arguments are passed as text and gdbus converts them to the types the method
// declares.
std::optional<std::string> GnomeRig::testing(const std::string& method,
                                             const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"--dest",        "io.kestro.Shell",
                                     "--object-path", "/io/kestro/Shell/Testing",
                                     "--method",      "io.kestro.ShellTesting." + method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return busCall(argv);
}

std::optional<std::string> GnomeRig::topBar() {
    auto reply = testing("TopBar");
    if (!reply) return std::nullopt;
    auto text = firstString(*reply);
    // The text "null" is turned into a missing value, so callers see no difference between it and
    // a failed call.
    if (!text || *text == "null") return std::nullopt;
    return text;
}

bool GnomeRig::openTopBar() {
    // Compared with the printed reply, line break included. A failed call is an empty optional,
    // which never equals a string, so it gives false.
    return testing("OpenTopBar") == "(true,)\n";
}

bool GnomeRig::chooseTopBarRow(const std::string& title) {
    return testing("ChooseRow", {title}) == "(true,)\n";
}

std::optional<std::string> GnomeRig::shellSnapshot() {
    // The extension answers Kestro alone; the test methods read the same snapshot.
    auto reply = testing("Snapshot");
    if (!reply) return std::nullopt;
    return firstString(*reply);
}

// Asks the Shell anew on each call. An empty list can mean no windows or no usable answer; waits
// rely on this and simply ask again.
std::vector<WindowInfo> GnomeRig::windows() {
    std::vector<WindowInfo> list;
    auto reply = testing("Windows");
    if (!reply) return list;
    auto text = firstString(*reply);
    if (!text) return list;
    // With exceptions off, bad text gives a discarded value, which is not an array and so ends in
    // the empty list.
    const json j = json::parse(*text, nullptr, false);
    if (!j.is_array()) return list;
    for (const auto& w : j) {
        if (!w.is_object()) continue;
        WindowInfo info;
        info.id = w.value("id", "");
        info.caption = w.value("caption", "");
        info.frame = {w.value("x", 0), w.value("y", 0), w.value("width", 0), w.value("height", 0)};
        info.active = w.value("active", false);
        info.minimized = w.value("minimized", false);
        info.maximized = w.value("maximized", false);
        info.wayland = w.value("wayland", false);
        info.monitor = w.value("monitor", 0);
        list.push_back(std::move(info));
    }
    return list;
}

// Returns the first window with this caption, so a test that opens several needs different
// captions to tell them apart.
std::optional<WindowInfo> GnomeRig::window(const std::string& caption) {
    for (auto& w : windows())
        if (w.caption == caption) return w;
    return std::nullopt;
}

std::optional<Frame> GnomeRig::workArea(int index) {
    auto text = shellSnapshot();
    if (!text) return std::nullopt;
    const json j = json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("outputs") || int(j["outputs"].size()) <= index)
        return std::nullopt;
    // An output without an "area" gives a default Frame, not a missing value; the missing value
    // stands for no snapshot or an index past the last output.
    return frameOf(j["outputs"][index].value("area", json()));
}

// Works like workArea(), but reads the monitor's "geometry" from the same snapshot.
std::optional<Frame> GnomeRig::monitorGeometry(int index) {
    auto text = shellSnapshot();
    if (!text) return std::nullopt;
    const json j = json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("outputs") || int(j["outputs"].size()) <= index)
        return std::nullopt;
    return frameOf(j["outputs"][index].value("geometry", json()));
}

int GnomeRig::monitorCount() {
    auto reply = testing("MonitorCount");
    if (!reply) return 0;
    // For "(2,)" the conversion starts after the bracket and stops at the comma, giving 2.
    return std::atoi(reply->c_str() + reply->find('(') + 1);
}

bool GnomeRig::startWindow(const std::string& caption, bool wayland, int width, int height) {
    auto env = baseEnvironment();
    // The client is told of one display only and its Qt platform is fixed, so it cannot fall back
    // to the other kind of window unnoticed.
    if (wayland) {
        env.push_back("WAYLAND_DISPLAY=" + socket_);
        env.push_back("QT_QPA_PLATFORM=wayland");
    } else {
        env.push_back("DISPLAY=" + xDisplay_);
        env.push_back("XAUTHORITY=" + xAuthority());
        env.push_back("QT_QPA_PLATFORM=xcb");
    }
    // clients_ keeps the process alive until newLogin() or the destructor ends it, and
    // awaitWindow() takes the last entry as the one just started.
    clients_.push_back(
        spawn("window",
              {KESTRO_TEST_WINDOW, caption, std::to_string(width), std::to_string(height)}, env));
    return awaitWindow(caption);
}

bool GnomeRig::startStubbornWindow(const std::string& caption) {
    auto env = baseEnvironment();
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    clients_.push_back(spawn("stubborn", {KESTRO_STUBBORN_WINDOW, caption}, env));
    return awaitWindow(caption);
}

bool GnomeRig::awaitWindow(const std::string& caption) {
    if (!clients_.back().started()) return fail(clients_.back().startError());
    const bool shown = waitUntil(
        [&] {
            auto w = window(caption);
            // Being active matters as much as being shown: Kestro's commands act on the focused
            // window, so a test could otherwise move the previous one.
            return w && w->active && w->frame.width > 0;
        },
        15s);
    if (!shown) return fail("the window " + caption + " did not become active");
    return true;
}

bool GnomeRig::placeWindow(const std::string& caption, const Frame& f) {
    // A window just mapped, or one still answering an earlier change, may take the frame back:
    // asked again until it holds.
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto reply = testing("Place", {caption, std::to_string(f.x), std::to_string(f.y),
                                       std::to_string(f.width), std::to_string(f.height)});
        // A refused call ends the attempts at once; only a frame that does not hold within a
        // second is asked for again, up to five times.
        if (!reply || reply->find("true") == std::string::npos)
            return fail("could not place " + caption);
        const bool placed = waitUntil(
            [&] {
                auto w = window(caption);
                return w && w->frame == f;
            },
            1s);
        if (placed) return true;
    }
    auto w = window(caption);
    std::ostringstream where;
    if (w) where << w->frame;
    return fail("could not place " + caption + " (it is at " + where.str() + ")");
}

// True means that the Shell accepted the request. The window may reach the state later, so callers
// wait for it with window().
bool GnomeRig::setState(const std::string& caption, const std::string& state) {
    auto reply = testing("SetState", {caption, state});
    if (!reply || reply->find("true") == std::string::npos)
        return fail("could not make " + caption + " " + state);
    return true;
}

namespace {

// Writes the array in GVariant text form, with the type spelled out because a bare number would be
// read as a signed one: 0xffe3 and 'u' give [uint32 65507, uint32 117], and no keys give [].
std::string keyList(const std::vector<uint32_t>& keySymbols) {
    std::string list = "[";
    for (size_t i = 0; i < keySymbols.size(); ++i)
        list += (i ? ", " : "") + std::string("uint32 ") + std::to_string(keySymbols[i]);
    return list + "]";
}

}  // namespace

// Success means that the call was answered, not that a shortcut acted; the test sees that from the
// window's frame.
bool GnomeRig::pressKeys(const std::vector<uint32_t>& keySymbols) {
    return testing("Keys", {keyList(keySymbols)}).has_value() ||
           fail("the virtual keyboard did not answer");
}

std::optional<double> GnomeRig::measureKeys(const std::vector<uint32_t>& keySymbols,
                                            const std::string& caption, const Frame& frame) {
    auto reply = testing("MeasureKeys", {keyList(keySymbols), caption, std::to_string(frame.x),
                                         std::to_string(frame.y), std::to_string(frame.width),
                                         std::to_string(frame.height)});
    if (!reply) return std::nullopt;
    // "(int64 1234,)": the number after the type.
    const auto space = reply->find(' ');
    if (space == std::string::npos) return std::nullopt;
    const long long us = std::atoll(reply->c_str() + space + 1);
    if (us < 0) return std::nullopt;
    // Microseconds become milliseconds: 1234 gives 1.234. A negative number was turned into a
    // missing value above.
    return us / 1000.0;
}

bool GnomeRig::movePointer(double x, double y) {
    return testing("PointerMove", {std::to_string(x), std::to_string(y)}).has_value() ||
           fail("the virtual pointer did not answer");
}

// The button stays down between calls, so a drag is a press, some calls of movePointer() and a
// release.
bool GnomeRig::pointerButton(bool pressed) {
    return testing("PointerButton", {pressed ? "true" : "false"}).has_value() ||
           fail("the virtual pointer did not answer");
}

std::optional<GnomeRig::Previews> GnomeRig::previews() {
    auto reply = testing("Previews");
    if (!reply) return std::nullopt;
    auto text = firstString(*reply);
    if (!text) return std::nullopt;
    const json j = json::parse(*text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    Previews p;
    // Without an array here p.kestro stays empty, which means no Kestro preview on screen. A
    // missing result of the whole method means that the Shell gave no usable answer.
    if (j.contains("kestro") && j["kestro"].is_array()) p.kestro = frameOf(j["kestro"]);
    p.shell = j.value("shell", false);
    return p;
}

bool GnomeRig::screenshot(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    auto reply = testing("Screenshot", {path.string()});
    return (reply && reply->find("true") != std::string::npos) ||
           fail("no screenshot at " + path.string());
}

// Shared by the running Kestro and the command-line runs, so both get the same instance directory,
// bus and home. The authority file is looked up on each call, as a new Shell brings a new one.
std::vector<std::string> GnomeRig::kestroEnvironment() const {
    auto env = baseEnvironment();
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    env.push_back("XDG_SESSION_TYPE=wayland");
    env.push_back("XDG_CURRENT_DESKTOP=GNOME");
    env.push_back("DISPLAY=" + xDisplay_);
    env.push_back("XAUTHORITY=" + xAuthority());
    env.push_back("KESTRO_INSTANCE_DIR=" + (dir_ / "kestro-instance").string());
    return env;
}

bool GnomeRig::startKestro(const std::string& defaultsJson) {
    // GNOME binds several of Kestro's default keys, so a first start offers free ones in a
    // window of its own, which takes the focus from the test's windows: counted as answered
    // unless the test says otherwise.
    json defaults =
        defaultsJson.empty() ? json::object() : json::parse(defaultsJson, nullptr, false);
    if (defaults.is_object() && !defaults.contains("shortcutAlternativesOffered"))
        defaults["shortcutAlternativesOffered"] = true;
    // Written before the program starts and over any earlier file, so settings left by a previous
    // run in this home are replaced.
    writeText(dir_ / "home/.config/kestro/defaults.json", defaults.dump());
    std::filesystem::create_directories(dir_ / "kestro-instance");
    ::chmod((dir_ / "kestro-instance").c_str(), 0700);
    kestro_ = spawn("kestro", {KESTRO_EXECUTABLE}, kestroEnvironment());
    if (!kestro_.started()) return fail(kestro_.startError());
    const bool ready = waitUntil(
        [&] {
            // Also ends when the program exits, so a failed start is reported without the full
            // wait; the check below tells the two apart.
            return kestroLog().find("Kestro: ready") != std::string::npos || !kestro_.running();
        },
        20s);
    if (!ready || !kestro_.running())
        return fail("kestro did not get ready; it said:\n" + kestroLog());
    return true;
}

// Returns the program's exit status, or -1 when it did not finish in time or was ended by a
// signal. Real statuses are never negative, so -1 stays distinct. After a timeout the output
// strings are left untouched.
int GnomeRig::runKestro(const std::vector<std::string>& arguments, std::string* errorOutput,
                        std::string* output) {
    std::vector<std::string> argv = {KESTRO_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The name spawn() is about to use, so it is worked out before the counter moves on.
    const std::string base = "kestro-cli-" + std::to_string(spawnCount_);
    auto run = spawn("kestro-cli", argv, kestroEnvironment());
    if (!run.waitForExit(20s)) return -1;
    if (errorOutput) *errorOutput = run.readStderr();
    if (output) *output = readText(dir_ / (base + ".out"));
    auto status = run.waitStatus();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::vector<int> GnomeRig::processes() {
    return processesUsing(dir_);
}

// The caller owns the returned process: it is not added to clients_, so newLogin() does not stop
// it.
ChildProcess GnomeRig::startProgram(const std::string& name, std::vector<std::string> argv) {
    return spawn(name, std::move(argv), kestroEnvironment());
}

// A failed call gives false as well, the same as an accelerator that is not grabbed.
bool GnomeRig::keysGrabbed(const std::string& accelerator) {
    return testing("Grabbed", {accelerator}) == "(true,)\n";
}

}  // namespace kestro::gnometest
