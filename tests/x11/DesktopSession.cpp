/*
 * Starts a packaged desktop session on the rig's X server, judges from X properties when it is up,
 * and later finds and ends what it left behind. A table row per desktop tells start() which
 * session entry to read and which window manager and panel to wait for. start() builds an
 * environment holding a mark, launches the session bus and then the session with it, and finally
 * swaps in the window manager's own environment, which run() uses for further programs.
 * processes() finds the session by looking for that mark under /proc, and stop() depends on it for
 * processes outside the two children it holds.
 */
#include "DesktopSession.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestro::x11test {
namespace {

struct Desktop {
    const char* name;
    const char* xsession;  // its entry in /usr/share/xsessions
    // Compared for equality with the _NET_WM_NAME that the running window manager reports, so it
    // must match to the letter.
    const char* windowManager;
    const char* panelClass;  // the instance part of the panel's WM_CLASS; none when the window
                             // manager draws the panel itself
    const char* wmProcess;   // the window manager's process name
};

// A value outside the enum gets the "?" row, whose session entry name makes start() fail at its
// first step unless such an entry exists.
Desktop desktop(DesktopKind kind) {
    switch (kind) {
        case DesktopKind::xfce:
            return {"xfce", "xfce", "Xfwm4", "xfce4-panel", "xfwm4"};
        case DesktopKind::mate:
            return {"mate", "mate", "Metacity (Marco)", "mate-panel", "marco"};
        case DesktopKind::lxqt:
            return {"lxqt", "lxqt", "Openbox", "lxqt-panel", "openbox"};
        case DesktopKind::cinnamon:
            return {"cinnamon", "cinnamon", "Mutter (Muffin)", nullptr, "cinnamon"};
    }
    return {"?", "?", "?", nullptr, "?"};
}

// Exec and DesktopNames of a session entry.
bool readSessionEntry(const std::string& xsession, std::vector<std::string>& exec,
                      std::string& names) {
    std::ifstream in("/usr/share/xsessions/" + xsession + ".desktop");
    if (!in) return false;
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        // Each group header turns reading on or off, so an Exec= in a later group, such as a
        // desktop action, does not replace the session's command.
        if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
        if (!inEntry) continue;
        if (line.rfind("Exec=", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::string w;
            // A repeated Exec= line replaces the earlier command instead of adding words to it.
            exec.clear();
            while (words >> w) exec.push_back(w);
        } else if (line.rfind("DesktopNames=", 0) == 0) {
            // The entry separates names with semicolons, XDG_CURRENT_DESKTOP with colons: "A;B;"
            // loses its last semicolon and becomes "A:B".
            names = line.substr(13);
            while (!names.empty() && names.back() == ';') names.pop_back();
            std::replace(names.begin(), names.end(), ';', ':');
        }
    }
    // A missing DesktopNames is no failure: names stays empty and start() then leaves
    // XDG_CURRENT_DESKTOP out.
    return !exec.empty();
}

// Reads to the end of the stream instead of asking for a size first, because files in /proc report
// a size of 0. A file that can't be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

const char* name(DesktopKind kind) {
    return desktop(kind).name;
}

DesktopSession::DesktopSession(X11Rig& rig, DesktopKind kind)
    : rig_(rig), kind_(kind), dir_(rig.directory() / "desktop"), home_(dir_ / "home") {
    // The path of the session's folder makes the mark differ between rigs that have different
    // directories.
    mark_ = "KESTRO_DESKTOP_RIG=" + dir_.string();
}

DesktopSession::~DesktopSession() {
    stop();
}

bool DesktopSession::fail(const std::string& message) {
    error_ = message;
    return false;
}

// Gives an empty string while no window manager has announced itself, or when the check window is
// gone by the time it is asked, so start() can poll it. The length of 64 counts 4-byte units, so
// up to 256 bytes of the name are read.
std::string DesktopSession::windowManagerName() {
    auto check = rig_.cardinals(rig_.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty()) return {};
    xcb_connection_t* c = rig_.connection();
    auto* r = xcb_get_property_reply(c,
                                     xcb_get_property(c, 0, check[0], rig_.atom("_NET_WM_NAME"),
                                                      XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                     nullptr);
    if (!r) return {};
    std::string name(static_cast<const char*>(xcb_get_property_value(r)),
                     xcb_get_property_value_length(r));
    std::free(r);
    return name;
}

bool DesktopSession::panelShown() {
    const Desktop d = desktop(kind_);
    auto area = rig_.cardinals(rig_.root(), "_NET_WORKAREA");
    // The panel's space is reserved: the work area is smaller than the screen.
    const auto screen = xcb_setup_roots_iterator(xcb_get_setup(rig_.connection())).data;
    // The first four values are x, y, width and height of the first desktop's work area. On a 1440
    // x 900 screen a 30-pixel panel at the bottom leaves a height of 870, which counts as
    // reserved.
    const bool reserved = area.size() >= 4 &&
                          (area[2] < screen->width_in_pixels || area[3] < screen->height_in_pixels);
    if (!reserved) return false;
    if (!d.panelClass) return true;
    for (xcb_window_t w : rig_.clientList()) {
        auto cls = rig_.wmClass(w);
        // The slash ends the instance part, so "mate-panel" does not match a longer instance name
        // that begins the same way.
        if (cls && cls->rfind(std::string(d.panelClass) + "/", 0) == 0 && rig_.isViewable(w))
            return true;
    }
    return false;
}

// On failure the reason is in error_ and whatever was already launched keeps running until stop()
// or the destructor.
bool DesktopSession::start() {
    const Desktop d = desktop(kind_);
    std::vector<std::string> exec;
    std::string names;
    if (!readSessionEntry(d.xsession, exec, names))
        return fail(std::string("no session entry ") + d.xsession + " in /usr/share/xsessions");

    const auto runtime = dir_ / "run";
    for (const auto& p : {home_ / ".config", home_ / ".cache", home_ / ".local/share",
                          home_ / ".local/state", runtime})
        std::filesystem::create_directories(p);
    ::chmod(runtime.c_str(), 0700);
    if (kind_ == DesktopKind::lxqt) {
        // LXQt asks a new user for a window manager before anything else shows: openbox, the
        // one it is packaged with here.
        std::filesystem::create_directories(home_ / ".config/lxqt");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the session reads it.
        std::ofstream(home_ / ".config/lxqt/session.conf") << "[General]\nwindow_manager=openbox\n";
    }
    const auto bus = dir_ / "bus";
    auto inherited = [](const char* key, const char* fallback) {
        const char* v = std::getenv(key);
        return std::string(key) + "=" + (v && *v ? v : fallback);
    };
    // Built from nothing instead of copied from the test's environment, so variables of the user's
    // own desktop don't leak in. Bus and session both get the mark from here.
    environment_ = {
        inherited("PATH", "/usr/local/bin:/usr/bin:/bin"),
        inherited("USER", "user"),
        inherited("LOGNAME", "user"),
        inherited("SHELL", "/bin/sh"),
        "HOME=" + home_.string(),
        "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
        "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
        "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
        "XDG_STATE_HOME=" + (home_ / ".local/state").string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "XDG_SESSION_TYPE=x11",
        "XDG_SESSION_CLASS=user",
        std::string("XDG_SESSION_DESKTOP=") + d.xsession,
        std::string("DESKTOP_SESSION=") + d.xsession,
        "DISPLAY=" + rig_.display(),
        "LANG=C.UTF-8",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus.string(),
        mark_,
    };
    // As a display manager does: the desktop's names when its entry gives them.
    if (!names.empty()) environment_.push_back("XDG_CURRENT_DESKTOP=" + names);

    const auto began = std::chrono::steady_clock::now();
    ChildProcess::Options busOptions;
    // With --nofork the daemon stays the process that bus_ started, so terminating bus_ reaches
    // it.
    busOptions.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                       "--address=unix:path=" + bus.string()};
    busOptions.environment = environment_;
    busOptions.stderrPath = dir_ / "bus.err";
    bus_ = ChildProcess(std::move(busOptions));
    if (!bus_.started()) return fail(bus_.startError());
    if (!waitUntil([&] { return std::filesystem::exists(bus); }))
        return fail("the session bus did not start: " + bus_.readStderr());

    ChildProcess::Options o;
    o.argv = exec;
    o.environment = environment_;
    o.stdoutPath = dir_ / "session.out";
    o.stderrPath = dir_ / "session.err";
    session_ = ChildProcess(std::move(o));
    if (!session_.started()) return fail(session_.startError());
    const bool up = waitUntil(
        [&] {
            // A session that exits early also ends the wait, instead of using up the 90 seconds.
            // So a true result alone does not mean success, and running() is asked again below.
            return !session_.running() || (windowManagerName() == d.windowManager && panelShown());
        },
        90s);
    // A panel may reserve its space in steps (MATE's grows by a few pixels as it lays out):
    // up means the work area has stopped changing.
    if (up && session_.running())
        waitUntil(
            [&] {
                // Each attempt takes a fresh work area and needs it unchanged for a second. If it
                // never settles within 20 seconds, start() goes on regardless.
                const auto area = rig_.cardinals(rig_.root(), "_NET_WORKAREA");
                return staysTrue(
                    [&] { return rig_.cardinals(rig_.root(), "_NET_WORKAREA") == area; }, 1s);
            },
            20s);
    // Covers the bus start and the settling wait too, and is set even when the session did not
    // come up.
    startTime_ = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    if (!up || !session_.running())
        return fail(std::string("the ") + d.name + " session did not come up (window manager '" +
                    windowManagerName() + "'); it said:\n" + session_.readStderr());
    // What the session gives the programs it starts (the desktop's names, its folders), as the
    // window manager got it.
    for (pid_t p : processes()) {
        std::string comm = readFile("/proc/" + std::to_string(p) + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm != d.wmProcess) continue;
        const std::string env = readFile("/proc/" + std::to_string(p) + "/environ");
        std::vector<std::string> vars;
        // Splits at the NULs: "A=1", NUL, "B=2", NUL gives pieces at 0 and 4 and ends at 8.
        for (size_t at = 0; at < env.size();) {
            size_t end = env.find('\0', at);
            if (end == std::string::npos) end = env.size();
            // The session manager's id for that one program is not for others.
            if (end > at && env.compare(at, 21, "DESKTOP_AUTOSTART_ID=") != 0)
                vars.push_back(env.substr(at, end - at));
            at = end + 1;
        }
        // The mark survives the swap, since processes() returned this process for having it;
        // programs from run() can therefore still be found. With nothing read, the environment
        // built above stays.
        if (!vars.empty()) environment_ = std::move(vars);
        break;
    }
    return true;
}

std::vector<pid_t> DesktopSession::processes() const {
    std::vector<pid_t> out;
    const uid_t me = ::getuid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        struct stat st {};
        // Skips other users' processes, and those that ended since the folder was listed.
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != me) continue;
        const std::string env = readFile(entry.path() / "environ");
        // Each variable ends with a NUL: a whole one, not the start of a longer path.
        if (env.find(mark_ + '\0') != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

// The count is taken after both children are terminated and before any signal to the rest, so it
// includes strays that then end willingly.
int DesktopSession::stop() {
    session_.terminate();
    bus_.terminate();
    auto left = processes();
    const int stray = static_cast<int>(left.size());
    if (left.empty()) return 0;
    for (pid_t p : left) ::kill(p, SIGTERM);
    // The list is read anew for SIGKILL, so it goes to those still there after two seconds and to
    // any started meanwhile.
    if (!waitUntil([&] { return processes().empty(); }, 2s))
        for (pid_t p : processes()) ::kill(p, SIGKILL);
    waitUntil([&] { return processes().empty(); }, 2s);
    return stray;
}

// Relies on start() having filled environment_. True means an exit status of 0 within 20 seconds;
// the output is also handed over when the program exits with another status, but not after a
// timeout.
bool DesktopSession::run(const std::vector<std::string>& argv, std::string* output) {
    ChildProcess::Options o;
    o.argv = argv;
    o.environment = environment_;
    const auto name = "run" + std::to_string(++runs_);
    o.stdoutPath = dir_ / (name + ".out");
    o.stderrPath = dir_ / (name + ".err");
    ChildProcess p(std::move(o));
    if (!p.started() || !p.waitForExit(20s)) return false;
    if (output) *output = readFile(dir_ / (name + ".out"));
    return p.waitStatus() && WIFEXITED(*p.waitStatus()) && WEXITSTATUS(*p.waitStatus()) == 0;
}

}  // namespace kestro::x11test
