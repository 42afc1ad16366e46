/*
 * Builds a private X desktop for a test, with Xvfb, a window manager, clients and kestro as child
 * processes and their files in one temporary directory. startServer() comes first, as it opens the
 * connection the other steps use; a window manager must run before clients, docks or the shortcut
 * check of startKestro(). Requests take effect some time after they are sent, so activate(),
 * mapManaged() and the start methods poll with waitUntil(), while maximize(), minimize() and
 * close() leave the waiting to the caller. A step that fails puts its reason in error_ through
 * fail(). Key presses read from the connection gather in keyEvents_, from which
 * keyIsGrabbedElsewhere() tells who receives a shortcut.
 */
#include "X11Rig.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#ifndef KESTRO_EXECUTABLE
// Used by spawnKestro() and startKestro() while executable_ is empty; the build can define another
// value.
#define KESTRO_EXECUTABLE "kestro"
#endif

namespace kestro::x11test {
namespace {

// Mod1 stands for Alt here: press() turns this bit into the left Alt key.
constexpr uint16_t kControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// xcb allocates replies and errors with malloc, so they need free() and not the default delete.
template <class T>
struct Freer {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freer<T>>;

// Replaces an existing file. The stream is a temporary, closed at the end of its statement, so a
// program started afterwards finds the whole text.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// One desktop, no key bindings, moving by the title bar.
const char* kOpenboxRc = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><name>Clearlooks</name></theme>
  <desktops><number>1</number></desktops>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <keyboard></keyboard>
  <mouse>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// No shortcut but closing a window: xfwm4 otherwise takes Control+Alt+arrows and D.
const char* kXfwmShortcuts = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-keyboard-shortcuts" version="1.0">
  <property name="xfwm4" type="empty">
    <property name="custom" type="empty">
      <property name="override" type="bool" value="true"/>
      <property name="&lt;Alt&gt;F4" type="string" value="close_window_key"/>
    </property>
  </property>
</channel>
)";

// Frees Control+Alt+Left/Right, which fluxbox takes by default; the title bar still moves the
// window on a drag with the left button.
const char* kFluxboxKeys = R"(OnDesktop Mouse1 :HideMenus
OnTitlebar Mouse1 :MacroCmd {Raise} {Focus} {ActivateTab}
OnTitlebar Move1 :StartMoving
OnWindow Mod1 Mouse1 :MacroCmd {Raise} {Focus} {StartMoving}
OnWindowBorder Move1 :StartMoving
Mod1 F4 :Close
)";

// No toolbar or slit (they reserve space of their own) and no edge snapping.
std::string fluxboxInit(const std::filesystem::path& keys) {
    // The path of the keys file is written into the init file, so fluxbox reads the bindings above
    // and not a file from a place of its own.
    return "session.keyFile: " + keys.string() + R"(
session.configVersion: 13
session.screen0.workspaces: 1
session.screen0.toolbar.visible: false
session.screen0.slit.autoHide: true
session.screen0.focusNewWindows: true
session.screen0.edgeSnapThreshold: 0
session.screen0.opaqueMove: true
session.screen0.windowPlacement: RowSmartPlacement
)";
}

// No task bar (it reserves space), one workspace, and none of the Control+Alt combinations icewm
// binds by default; bare Super stays free too.
const char* kIcewmPreferences = R"(ShowTaskBar=0
WorkspaceNames=" 1 "
Win95Keys=0
ModSuperIsCtrlAlt=0
EdgeResistance=0
SnapMove=0
OpaqueMove=1
FocusOnMap=1
KeySysWorkspacePrev=""
KeySysWorkspaceNext=""
KeySysWorkspaceLast=""
KeySysWorkspacePrevTakeWin=""
KeySysWorkspaceNextTakeWin=""
KeySysWorkspaceLastTakeWin=""
KeySysShowDesktop=""
KeySysCollapseTaskBar=""
KeySysAddressBar=""
KeySysWindowList=""
KeySysDialog=""
)";

// The compositor choice is written here and also given on xfwm4's command line, so the two have to
// agree; startWindowManager() derives both from the same argument.
std::string xfwmSettings(bool compositor) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="use_compositing" type="bool" value=")") +
           (compositor ? "true" : "false") + R"("/>
    <property name="workspace_count" type="int" value="1"/>
    <property name="placement_ratio" type="int" value="100"/>
    <property name="tile_on_move" type="bool" value="false"/>
    <property name="snap_to_border" type="bool" value="false"/>
  </property>
</channel>
)";
}

}  // namespace

// Without a default label the compiler can warn when a new kind is added and not handled here. The
// "?" is reached only by a value outside the enumeration.
const char* name(WindowManagerKind kind) {
    switch (kind) {
        case WindowManagerKind::openbox:
            return "openbox";
        case WindowManagerKind::xfwm4:
            return "xfwm4";
        case WindowManagerKind::fluxbox:
            return "fluxbox";
        case WindowManagerKind::icewm:
            return "icewm";
    }
    return "?";
}

std::filesystem::path writeOpenboxConfig(const std::filesystem::path& home) {
    const auto rc = home / ".config/openbox/rc.xml";
    writeText(rc, kOpenboxRc);
    return rc;
}

std::ostream& operator<<(std::ostream& out, const Frame& f) {
    return out << "(" << f.x << ", " << f.y << ", " << f.width << " x " << f.height << ")";
}

// Tests the condition before it looks at the clock, so it runs at least once even with a timeout
// of zero. The deadline is looked at only between two calls: a condition that itself waits can
// make the whole take longer than `timeout`.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// Waits for the opposite: the first false ends it at once with false, while a condition that holds
// costs the whole period. It samples every few milliseconds, so a shorter change can slip through.
bool staysTrue(const std::function<bool()>& condition, std::chrono::milliseconds period) {
    return !waitUntil([&] { return !condition(); }, period);
}

X11Rig::X11Rig() : X11Rig(Options{}) {}

X11Rig::X11Rig(Options options) : options_(options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-x11-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
    // afterwards. When it fails dir_ stays empty, which startServer() reports.
    if (::mkdtemp(pattern.data())) dir_ = pattern;
}

// Takes things down in the reverse order of their use: kestro and the clients, then the window
// manager and the bus, and the server last. The key symbols are freed before the connection they
// were made from is closed.
X11Rig::~X11Rig() {
    kestro_.terminate();
    for (auto& [window, process] : clients_) process.terminate();
    clients_.clear();
    strays_.clear();
    windowManager_.terminate();
    bus_.terminate();
    for (auto* e : keyEvents_) std::free(e);
    if (keySymbols_) xcb_key_symbols_free(keySymbols_);
    if (conn_) xcb_disconnect(conn_);
    server_.terminate();
    // With KESTRO_KEEP_RIG set to anything, the directory with its logs and configurations stays.
    // The error code form keeps a failed removal from throwing out of the destructor.
    if (!dir_.empty() && !std::getenv("KESTRO_KEEP_RIG")) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// Returns false so that a caller can store the reason and leave in one statement.
bool X11Rig::fail(const std::string& message) {
    error_ = message;
    return false;
}

// `name` picks the files that take the child's output, <name>.out and <name>.err in the rig's
// directory, so children that run side by side need different names.
ChildProcess X11Rig::spawn(const std::string& name, std::vector<std::string> argv,
                           std::optional<std::vector<std::string>> env) {
    ChildProcess::Options o;
    o.argv = std::move(argv);
    o.environment = std::move(env);
    o.stdoutPath = dir_ / (name + ".out");
    o.stderrPath = dir_ / (name + ".err");
    return ChildProcess(std::move(o));
}

// Builds the list from nothing; only PATH is taken from the test's own environment, so the user's
// settings stay out. It also creates the .config directory. The display name has to be known by
// now, and the bus address depends on whether the rig's bus has been started at the time of the
// call.
std::vector<std::string> X11Rig::baseEnvironment(const std::filesystem::path& home) const {
    std::filesystem::create_directories(home / ".config");
    std::vector<std::string> env = {
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "DISPLAY=" + display_,
        "LANG=C.UTF-8",
        "NO_AT_BRIDGE=1",
    };
    // Without a bus of the rig's own, an address that leads nowhere: with none at all the bus
    // library launches a bus for the display, and that one outlives the test.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" +
                  (dir_ / (bus_.started() ? "bus" : "no-bus")).string());
    return env;
}

bool X11Rig::startServer() {
    if (dir_.empty()) return fail("no temporary directory");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe failed");
    ChildProcess::Options o;
    o.argv = {"Xvfb",
              "-displayfd",
              "3",
              "-noreset",
              "-nolisten",
              "tcp",
              "-screen",
              "0",
              std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24"};
    o.stderrPath = dir_ / "xvfb.err";
    // The server writes its display number to descriptor 3, as -displayfd asks, once it is ready.
    // It picks a free number itself, so several rigs can run side by side.
    o.fd3 = fds[1];
    server_ = ChildProcess(std::move(o));
    ::close(fds[1]);
    if (!server_.started()) {
        ::close(fds[0]);
        return fail(server_.startError());
    }
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The number is complete only with its newline. The parent's copy of the write end is already
    // closed, so a server that dies early ends the pipe and breaks the loop at once, instead of
    // using up the ten seconds. "99" and a newline become the display ":99".
    while (number.empty() || number.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        if (::read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty() || number.back() != '\n')
        return fail("Xvfb gave no display number: " + server_.readStderr());
    number.pop_back();
    display_ = ":" + number;

    conn_ = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect gives back a connection object even when it fails, so the error has to be asked
    // for; a null check would miss it.
    if (xcb_connection_has_error(conn_)) return fail("cannot connect to " + display_);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    keySymbols_ = xcb_key_symbols_alloc(conn_);
    return true;
}

// The connection object stays as it is and is released by the destructor.
void X11Rig::stopServer() {
    server_.terminate();
}

// Creates the atom when the server does not know it yet. A failed request is not remembered, so
// the next call asks again.
xcb_atom_t X11Rig::atom(const std::string& name) {
    auto it = atoms_.find(name);
    if (it != atoms_.end()) return it->second;
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
        nullptr));
    if (!r) return XCB_NONE;
    atoms_[name] = r->atom;
    return r->atom;
}

// Key presses are kept, and keyEvents_ owns them until keyIsGrabbedElsewhere() or the destructor
// frees them; other events are dropped.
void X11Rig::drainEvents() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        // The top bit only marks an event sent by another client, so it is masked out before the
        // comparison.
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
            keyEvents_.push_back(e);
        else
            std::free(e);
    }
}

void X11Rig::sync() {
    // The answer itself is of no use. Waiting for it sends out what is buffered, and as the server
    // handles a connection's requests in order, everything asked before has been processed when it
    // arrives.
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    drainEvents();
}

// Each entry holds the arguments of one --setmonitor, separated by spaces: "A 640/100x480/100+0+0
// none" gives three of them. It then waits until the server lists as many monitors as there are
// entries.
bool X11Rig::setMonitors(const std::vector<std::string>& specs) {
    for (const auto& m : specs) {
        std::vector<std::string> argv = {"xrandr", "--display", display_, "--setmonitor"};
        size_t start = 0;
        while (start < m.size()) {
            size_t end = m.find(' ', start);
            if (end == std::string::npos) end = m.size();
            // Skips the empty pieces that leading or doubled spaces leave.
            if (end > start) argv.push_back(m.substr(start, end - start));
            start = end + 1;
        }
        ChildProcess p = spawn("xrandr", argv);
        if (!p.waitForExit(10s) || !p.waitStatus() || *p.waitStatus() != 0)
            return fail("xrandr failed: " + p.readStderr());
    }
    if (!waitUntil([&] { return monitors().size() == specs.size(); }))
        return fail("the monitors did not appear");
    return true;
}

std::vector<Frame> X11Rig::monitors() {
    std::vector<Frame> out;
    Reply<xcb_randr_get_monitors_reply_t> r(
        xcb_randr_get_monitors_reply(conn_, xcb_randr_get_monitors(conn_, root_, 1), nullptr));
    if (!r) return out;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
         xcb_randr_monitor_info_next(&it))
        out.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
    return out;
}

// The root names a check window, and that window must name itself. A property left on the root by
// a manager that has ended points to a window that is gone, so the second read comes back empty.
bool X11Rig::windowManagerRunning() {
    if (!windowManager_.running()) return false;
    auto check = cardinals(root_, "_NET_SUPPORTING_WM_CHECK");
    if (check.empty()) return false;
    auto self = cardinals(check[0], "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0];
}

// Writes the chosen manager's configuration, starts it, and returns only when it has been seen to
// manage a window. With `compositor` it also waits for the compositing selection, whichever kind
// was chosen.
bool X11Rig::startWindowManager(WindowManagerKind kind, bool compositor) {
    wmKind_ = kind;
    compositor_ = compositor;
    const auto home = dir_ / "wm-home";
    if (kind == WindowManagerKind::openbox) {
        const auto rc = writeOpenboxConfig(home);
        windowManager_ =
            spawn("openbox", {"openbox", "--config-file", rc.string()}, baseEnvironment(home));
    } else if (kind == WindowManagerKind::fluxbox) {
        const auto keys = home / ".fluxbox/keys";
        writeText(keys, kFluxboxKeys);
        writeText(home / ".fluxbox/init", fluxboxInit(keys));
        windowManager_ = spawn("fluxbox", {"fluxbox", "-rc", (home / ".fluxbox/init").string()},
                               baseEnvironment(home));
    } else if (kind == WindowManagerKind::icewm) {
        // A private configuration directory whose empty keys file replaces the system's, which
        // binds Control+Alt+T.
        const auto config = home / ".icewm";
        writeText(config / "preferences", kIcewmPreferences);
        writeText(config / "keys", "");
        auto env = baseEnvironment(home);
        env.push_back("ICEWM_PRIVCFG=" + config.string());
        windowManager_ = spawn("icewm", {"icewm"}, env);
    } else {
        const auto xml = home / ".config/xfce4/xfconf/xfce-perchannel-xml";
        writeText(xml / "xfce4-keyboard-shortcuts.xml", kXfwmShortcuts);
        writeText(xml / "xfwm4.xml", xfwmSettings(compositor));
        // A bus from an earlier start is used again. It has to be up before baseEnvironment() is
        // called for xfwm4 below, because that call puts the real address in only once bus_ has
        // started.
        if (!bus_.started()) {
            // xfwm4 reads its settings through xfconfd, which the session bus starts on demand;
            // a bus of the rig's own keeps the user's settings out.
            auto env = baseEnvironment(home);
            bus_ = spawn("dbus",
                         {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--address=unix:path=" + (dir_ / "bus").string()},
                         env);
            // The daemon creates its socket at this path when it begins to listen, so the file
            // shows that a client can connect.
            if (!waitUntil([&] { return std::filesystem::exists(dir_ / "bus"); }))
                return fail("the session bus did not start: " + bus_.readStderr());
        }
        windowManager_ = spawn(
            "xfwm4",
            {"xfwm4", compositor ? "--compositor=on" : "--compositor=off", "--sm-client-disable"},
            baseEnvironment(home));
    }
    if (!windowManager_.started()) return fail(windowManager_.startError());
    // The wait also ends when the process has died, which saves the rest of the 15 seconds; the
    // second check tells the two outcomes apart.
    if (!waitUntil([&] { return windowManagerRunning() || !windowManager_.running(); }, 15s) ||
        !windowManagerRunning())
        return fail("the window manager did not come up: " + windowManager_.readStderr());
    // The check window appears before the manager handles map requests: openbox drops a window
    // mapped in that moment. A window of the rig's own that gets managed shows it is ready.
    if (!mapManaged(createWindow("kestro-rig-canary", false), true))
        return fail("the window manager manages no window: " + windowManager_.readStderr());
    if (compositor) {
        auto cm = atom("_NET_WM_CM_S0");
        bool owned = waitUntil([&] {
            Reply<xcb_get_selection_owner_reply_t> r(
                xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, cm), nullptr));
            return r && r->owner != XCB_NONE;
        });
        if (!owned) return fail("the compositor did not start: " + windowManager_.readStderr());
    }
    return true;
}

void X11Rig::stopWindowManager() {
    windowManager_.terminate();
    waitUntil([&] { return !windowManagerRunning(); }, 2s);
}

// Puts a dock at the top and one at the bottom, `top` and `bottom` pixels high across the whole
// width, and waits until the window manager has taken both off the work area.
bool X11Rig::addDocks(int top, int bottom) {
    const int w = options_.width, h = options_.height;
    struct Dock {
        int y, height;
        uint32_t strut[12];
    };
    // The strut begins with left, right, top and bottom, followed by a start and an end for each
    // edge. The top dock's range sits in slots 8 and 9, the bottom one's in 10 and 11. The end is
    // inclusive, hence w - 1.
    const Dock docks[] = {
        {0, top, {0, 0, static_cast<uint32_t>(top), 0, 0, 0, 0, 0, 0, uint32_t(w - 1), 0, 0}},
        {h - bottom,
         bottom,
         {0, 0, 0, static_cast<uint32_t>(bottom), 0, 0, 0, 0, 0, 0, 0, uint32_t(w - 1)}},
    };
    const auto screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    for (const auto& d : docks) {
        xcb_window_t win = xcb_generate_id(conn_);
        uint32_t values[] = {screen->black_pixel};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, win, root_, 0, static_cast<int16_t>(d.y),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(d.height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                          values);
        xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &dockType);
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, d.strut);
        // The older property has just the four widths, which are the first four values of the same
        // array.
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_STRUT"),
                            XCB_ATOM_CARDINAL, 32, 4, d.strut);
        xcb_size_hints_t hints{};
        // Marks the position as set by the user, so that the window manager keeps the dock there
        // and does not place it by its own policy.
        xcb_icccm_size_hints_set_position(&hints, 1, 0, d.y);
        xcb_icccm_size_hints_set_size(&hints, 1, w, d.height);
        xcb_icccm_set_wm_normal_hints(conn_, win, &hints);
        xcb_icccm_set_wm_class(conn_, win, sizeof("kestro-rig-dock\0KestroRigDock"),
                               "kestro-rig-dock\0KestroRigDock");
        xcb_map_window(conn_, win);
    }
    xcb_flush(conn_);
    // On a screen of 1000 x 800 with docks of 20 and 40 this is {0, 20, 1000, 740}. Only the first
    // four values are compared, as the property repeats them for each desktop.
    const std::vector<uint32_t> want = {0, uint32_t(top), uint32_t(w), uint32_t(h - top - bottom)};
    if (!waitUntil([&] {
            auto area = cardinals(root_, "_NET_WORKAREA");
            return area.size() >= 4 &&
                   std::vector<uint32_t>(area.begin(), area.begin() + 4) == want;
        })) {
        std::string seen;
        for (uint32_t v : cardinals(root_, "_NET_WORKAREA")) seen += " " + std::to_string(v);
        return fail("the window manager did not take the docks' struts; work area:" + seen);
    }
    return true;
}

// Reads any property of 32-bit values, so atoms and window ids come through it too. It returns at
// most the first 64 values, and nothing when the property is absent, has another format or the
// window is gone.
std::vector<uint32_t> X11Rig::cardinals(xcb_window_t window, const std::string& property) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    if (!r || r->format != 32) return {};
    auto* data = static_cast<uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes, four to a value.
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(r.get()) / 4);
}

std::vector<xcb_window_t> X11Rig::clientList() {
    return cardinals(root_, "_NET_CLIENT_LIST");
}

xcb_window_t X11Rig::activeWindow() {
    auto v = cardinals(root_, "_NET_ACTIVE_WINDOW");
    return v.empty() ? XCB_NONE : v[0];
}

// Gives "instance/class", such as "xlogo/XLogo", and nothing when the property cannot be read. The
// names point into the reply, so they are copied before it is wiped.
std::optional<std::string> X11Rig::wmClass(xcb_window_t window) {
    xcb_icccm_get_wm_class_reply_t r;
    if (!xcb_icccm_get_wm_class_reply(conn_, xcb_icccm_get_wm_class(conn_, window), &r, nullptr))
        return std::nullopt;
    std::string cls = r.class_name ? r.class_name : "";
    std::string instance = r.instance_name ? r.instance_name : "";
    xcb_icccm_get_wm_class_reply_wipe(&r);
    return instance + "/" + cls;
}

bool X11Rig::isViewable(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr));
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Starts a program and finds its window as one that was not in the client list before, whose
// "instance/class" contains `wmClassPart` and which is viewable. The window is returned active
// and, as a rule, at rest; XCB_NONE means failure, with the reason in error_.
xcb_window_t X11Rig::startClient(const std::vector<std::string>& argv,
                                 const std::string& wmClassPart) {
    auto before = clientList();
    auto env = baseEnvironment(dir_ / "client-home");
    env.push_back("GDK_BACKEND=x11");
    ChildProcess process = spawn("client" + std::to_string(++spawnCount_), argv, env);
    if (!process.started()) {
        fail(process.startError());
        return XCB_NONE;
    }
    xcb_window_t found = XCB_NONE;
    waitUntil(
        [&] {
            for (xcb_window_t w : clientList()) {
                if (std::find(before.begin(), before.end(), w) != before.end()) continue;
                auto cls = wmClass(w);
                if (cls && cls->find(wmClassPart) != std::string::npos && isViewable(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        15s);
    if (!found) {
        fail(argv[0] + " showed no window: " + process.readStderr());
        // The process may still be running without a window. It is kept here, so that the rig
        // holds on to it until its destructor.
        strays_.push_back(std::move(process));
        return XCB_NONE;
    }
    // The server hands a closed client's ids to the next one: the window id may be reused.
    clients_.erase(found);
    // emplace() would leave an existing entry as it is, so without the erase above the id would
    // still lead to the old process.
    clients_.emplace(found, std::move(process));
    if (!activate(found)) return XCB_NONE;
    // Let the window manager finish placing it: the frame stops changing for a while (polls a
    // few milliseconds apart can fall between two of its moves on a busy machine).
    std::optional<Frame> last;
    auto since = std::chrono::steady_clock::now();
    waitUntil(
        [&] {
            auto now = visibleFrame(found);
            // Any change of the frame, or a frame that cannot be read, starts the 150 ms again.
            // The outcome of this wait is not checked: after five seconds the window is returned
            // as it stands.
            if (!now || !last || *now != *last) since = std::chrono::steady_clock::now();
            last = now;
            return std::chrono::steady_clock::now() - since >= 150ms &&
                   !cardinals(found, "_NET_FRAME_EXTENTS").empty();
        },
        5s);
    return found;
}

ChildProcess* X11Rig::clientProcess(xcb_window_t window) {
    auto it = clients_.find(window);
    return it == clients_.end() ? nullptr : &it->second;
}

// The entry stays in clients_, so clientProcess() still finds the killed process until the id is
// used again.
void X11Rig::killClient(xcb_window_t window) {
    if (auto* process = clientProcess(window)) process->kill();
    // Until the manager lets go of it, a new client could be given the same id and be missed.
    waitUntil([&] {
        auto list = clientList();
        return std::find(list.begin(), list.end(), window) == list.end();
    });
}

// A client message about `window` to the window manager, the way pagers and clients ask for a
// change of state.
void X11Rig::sendToRoot(xcb_window_t window, const std::string& type,
                        std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(type);
    std::size_t i = 0;
    // The message has room for five values, so `data` may hold no more; slots that are not given
    // stay zero from the initialisation.
    for (uint32_t d : data) ev.data.data32[i++] = d;
    xcb_send_event(conn_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
}

// Sends the request as a pager (2), and waits until the root names the window as active. This says
// what the manager has recorded; createProbeWindow() waits for the input focus separately.
bool X11Rig::activate(xcb_window_t window) {
    sendToRoot(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME});
    if (!waitUntil([&] { return activeWindow() == window; }, 5s))
        return fail("the window manager did not activate the window");
    return true;
}

std::optional<Frame> X11Rig::clientFrame(xcb_window_t window) {
    // Both requests go out before the first reply is read, which costs one round trip instead of
    // two. The position is translated from the window's own origin, since its geometry is relative
    // to the frame the manager put around it.
    auto tc = xcb_translate_coordinates(conn_, window, root_, 0, 0);
    auto gc = xcb_get_geometry(conn_, window);
    Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(conn_, tc, nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn_, gc, nullptr));
    if (!t || !g) return std::nullopt;
    return Frame{t->dst_x, t->dst_y, g->width, g->height};
}

// The frame a user sees: the client area plus the manager's decoration, minus the invisible margin
// a GTK window draws for its shadow. Both properties are ordered left, right, top, bottom. A
// client of 300 x 200 at (100, 100) with extents 1, 1, 20, 5 gives (99, 80, 302 x 225); with a GTK
// margin of 10 all round and no decoration it gives (110, 110, 280 x 180).
std::optional<Frame> X11Rig::visibleFrame(xcb_window_t window) {
    auto f = clientFrame(window);
    if (!f) return std::nullopt;
    auto server = cardinals(window, "_NET_FRAME_EXTENTS");
    auto gtk = cardinals(window, "_GTK_FRAME_EXTENTS");
    int l = 0, r = 0, t = 0, b = 0;
    if (server.size() == 4) {
        l = int(server[0]), r = int(server[1]), t = int(server[2]), b = int(server[3]);
    }
    if (gtk.size() == 4) {
        l -= int(gtk[0]), r -= int(gtk[1]), t -= int(gtk[2]), b -= int(gtk[3]);
    }
    return Frame{f->x - l, f->y - t, f->width + l + r, f->height + t + b};
}

bool X11Rig::hasState(xcb_window_t window, const std::string& state) {
    auto states = cardinals(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), atom(state)) != states.end();
}

void X11Rig::maximize(xcb_window_t window) {
    // The values are 1 to add the state, the two directions in one message, and 2 for a request
    // from a pager.
    sendToRoot(window, "_NET_WM_STATE",
               {1, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2});
}

void X11Rig::minimize(xcb_window_t window) {
    sendToRoot(window, "WM_CHANGE_STATE", {XCB_ICCCM_WM_STATE_ICONIC});
}

void X11Rig::close(xcb_window_t window) {
    // From a pager or a similar tool (2), as a window manager's own button does it.
    sendToRoot(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
}

// True for an unmapped window too, unlike isViewable().
bool X11Rig::exists(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr));
    return static_cast<bool>(r);
}

// A symbol can sit on several keys; the first is taken. 0 means that no key carries it.
xcb_keycode_t X11Rig::keycode(uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keySymbols_, keysym);
    xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
}

// Plays the keys as a hand would: for Control+Alt it presses Control, Alt and the key, then
// releases the key, Alt and Control. The closing sync() has the server process them and collects
// the key presses that reached the rig.
void X11Rig::press(uint32_t keysym, uint16_t modifiers) {
    std::vector<xcb_keycode_t> mods;
    if (modifiers & XCB_MOD_MASK_CONTROL) mods.push_back(keycode(XK_Control_L));
    if (modifiers & XCB_MOD_MASK_1) mods.push_back(keycode(XK_Alt_L));
    if (modifiers & XCB_MOD_MASK_4) mods.push_back(keycode(XK_Super_L));
    if (modifiers & XCB_MOD_MASK_SHIFT) mods.push_back(keycode(XK_Shift_L));
    auto fake = [&](uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(conn_, type, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
    };
    for (auto m : mods) fake(XCB_KEY_PRESS, m);
    fake(XCB_KEY_PRESS, keycode(keysym));
    fake(XCB_KEY_RELEASE, keycode(keysym));
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
    sync();
}

// The server refuses a grab that another client already holds, so an error here means the
// combination is taken. Without `keep` the grab is given back at once and the call is only a test.
bool X11Rig::grabKey(uint32_t keysym, uint16_t modifiers, bool keep) {
    Reply<xcb_generic_error_t> e(
        xcb_request_check(conn_, xcb_grab_key_checked(conn_, 1, root_, modifiers, keycode(keysym),
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    if (e) return false;
    if (!keep) ungrabKey(keysym, modifiers);
    return true;
}

void X11Rig::ungrabKey(uint32_t keysym, uint16_t modifiers) {
    xcb_ungrab_key(conn_, keycode(keysym), root_, modifiers);
    sync();
}

// The window is created but not mapped; mapManaged() does that. With `keyEvents` its key presses
// are reported to the rig.
xcb_window_t X11Rig::createWindow(const std::string& instance, bool keyEvents) {
    const auto screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    xcb_window_t win = xcb_generate_id(conn_);
    uint32_t values[] = {screen->white_pixel,
                         keyEvents ? uint32_t(XCB_EVENT_MASK_KEY_PRESS) : uint32_t(0)};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, win, root_, 50, 50, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string cls = instance + '\0' + "KestroRig";
    // WM_CLASS is two strings, each ended by a NUL. size() counts the one in the middle, and the +
    // 1 takes in the one c_str() adds: instance "a" gives 12 bytes.
    xcb_icccm_set_wm_class(conn_, win, static_cast<uint32_t>(cls.size() + 1), cls.c_str());
    return win;
}

bool X11Rig::mapManaged(xcb_window_t window, bool destroyAfter) {
    auto managed = [&] {
        auto list = clientList();
        return std::find(list.begin(), list.end(), window) != list.end() && isViewable(window);
    };
    bool ok = false;
    // Waits 250 ms, then twice as long each time up to 8 s: six tries and 15.75 s at most.
    for (auto wait = 250ms; !ok && wait <= 8s; wait *= 2) {
        // Mapping a window that is already mapped does nothing, so it is unmapped first; each try
        // then makes a new map request for the manager.
        xcb_unmap_window(conn_, window);
        xcb_map_window(conn_, window);
        xcb_flush(conn_);
        ok = waitUntil(managed, wait);
    }
    if (destroyAfter) {
        xcb_destroy_window(conn_, window);
        xcb_flush(conn_);
        waitUntil([&] {
            auto list = clientList();
            return std::find(list.begin(), list.end(), window) == list.end();
        });
    }
    return ok;
}

xcb_window_t X11Rig::createProbeWindow() {
    xcb_window_t win = createWindow("kestro-rig-probe", true);
    if (!mapManaged(win, false) || !activate(win)) {
        xcb_destroy_window(conn_, win);
        xcb_flush(conn_);
        fail("the probe window was not managed");
        return XCB_NONE;
    }
    // Keys go to the focused window, and the focus can arrive after the manager has named the
    // window active. Without this wait a press could miss the probe and look like a grab.
    waitUntil([&] {
        Reply<xcb_get_input_focus_reply_t> f(
            xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        return f && f->focus == win;
    });
    return win;
}

// Presses the combination with a focused probe window and sees whether the probe receives it. A
// key grabbed on the root goes to the client that holds the grab, so a press that does not arrive
// counts as taken. The key really acts there, so its action must do no harm. False also comes back
// when no probe could be set up.
bool X11Rig::keyIsGrabbedElsewhere(uint32_t keysym, uint16_t modifiers) {
    xcb_window_t probe = createProbeWindow();
    if (!probe) return false;
    // Presses left from earlier calls must not be taken for this one.
    for (auto* e : keyEvents_) std::free(e);
    keyEvents_.clear();
    press(keysym, modifiers);
    bool delivered = false;
    for (auto* e : keyEvents_) {
        // The modifiers arrive as key presses of their own, so the keycode is compared as well as
        // the window.
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
        if (k->event == probe && k->detail == keycode(keysym)) delivered = true;
    }
    xcb_destroy_window(conn_, probe);
    sync();
    waitUntil([&] {
        auto list = clientList();
        return std::find(list.begin(), list.end(), probe) == list.end();
    });
    return !delivered;
}

std::vector<std::string> X11Rig::kestroEnvironment() const {
    const auto home = dir_ / "kestro-home";
    const auto runtime = kestroRuntimeDir();
    // A runtime directory has to be open to its owner alone, and create_directories leaves the
    // mode to the umask, so it is set explicitly.
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    std::vector<std::string> env;
    if (session_) {
        env = *session_;
        // Both are added again below with the rig's values; taking them out first avoids two
        // entries of one name.
        std::erase_if(env, [](const std::string& v) {
            return v.rfind("LANGUAGE=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0;
        });
    } else {
        env = baseEnvironment(home);
        // No session bus: the tray stays on XEmbed and nothing of the rig's bus leaks in (an
        // address that leads nowhere, for the reason above).
        std::erase_if(env, [](const std::string& v) { return v.rfind("DBUS_SESSION", 0) == 0; });
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime / "no-bus").string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    }
    // Each rig its own instance, beside any Kestro of the user running the tests.
    env.push_back("KESTRO_INSTANCE_DIR=" + (runtime / "kestro").string());
    env.push_back("LANGUAGE=en");
    env.push_back("QT_QPA_PLATFORM=xcb");
    // Passes on the sanitizer options and the trace switch of the test run. The "=" in each prefix
    // keeps longer names that begin the same way from matching.
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        for (const char* keep :
             {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "KESTRO_TRACE="})
            if (v.rfind(keep, 0) == 0) env.push_back(v);
    }
    env.insert(env.end(), extraKestroEnv_.begin(), extraKestroEnv_.end());
    return env;
}

// Starts a kestro beside kestro_ and hands it to the caller, who owns it. `name` selects its
// output files, and without `env` it gets the same environment as startKestro() uses.
ChildProcess X11Rig::spawnKestro(const std::string& name, const std::vector<std::string>& arguments,
                                 std::optional<std::vector<std::string>> env) {
    std::vector<std::string> argv = {executable_.empty() ? KESTRO_EXECUTABLE : executable_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return spawn(name, std::move(argv), env ? std::move(env) : kestroEnvironment());
}

// Writes the settings, starts kestro, waits for its launch line and, unless told otherwise, until
// its shortcuts are grabbed. That last check maps probe windows, so it needs a running window
// manager.
bool X11Rig::startKestro(std::optional<std::string> defaultsJson, bool waitForHotKeys) {
    auto env = kestroEnvironment();
    if (defaultsJson) {
        std::filesystem::path config = dir_ / "kestro-home/.config";
        // A session environment can name its own configuration directory, and the settings must be
        // where kestro will look. The prefix is 16 characters long, so the rest is the path.
        for (const auto& v : env)
            if (v.rfind("XDG_CONFIG_HOME=", 0) == 0) config = v.substr(16);
        writeText(config / "kestro/defaults.json", *defaultsJson);
    }

    kestro_ = spawn("kestro", {executable_.empty() ? KESTRO_EXECUTABLE : executable_}, env);
    if (!kestro_.started()) return fail(kestro_.startError());
    if (!waitForKestroLog("Kestro: launched", 15s))
        return fail("kestro did not log its launch line; it said:\n" + kestroLog());
    if (!waitForHotKeys) return true;
    // Restore with nothing to restore is harmless, and it is the last shortcut registered.
    if (!waitUntil([&] { return keyIsGrabbedElsewhere(XK_BackSpace, kControlAlt); }, 10s))
        return fail("kestro did not grab its shortcuts; it said:\n" + kestroLog());
    return true;
}

bool X11Rig::waitForKestroLog(const std::string& text, std::chrono::milliseconds timeout) {
    // The wait also ends when kestro stops, so the log is searched once more: text written just
    // before the end still counts, and an exit without it gives false at once.
    return waitUntil(
               [&] { return kestroLog().find(text) != std::string::npos || !kestro_.running(); },
               timeout) &&
           kestroLog().find(text) != std::string::npos;
}

}  // namespace kestro::x11test
