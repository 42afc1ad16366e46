#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace kestro::x11test {

using namespace std::chrono_literals;

// A rectangle in X root coordinates (origin top-left, y downwards).
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Frame& f);

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);
// True when `condition` holds at every poll for the whole of `period`.
bool staysTrue(const std::function<bool()>& condition, std::chrono::milliseconds period);

enum class WindowManagerKind { openbox, xfwm4, fluxbox, icewm };
const char* name(WindowManagerKind kind);
inline void PrintTo(WindowManagerKind kind, std::ostream* out) {
    *out << name(kind);
}

// Writes the openbox configuration the rig runs openbox with under `home`; returns its path.
std::filesystem::path writeOpenboxConfig(const std::filesystem::path& home);

// One throwaway X desktop: an Xvfb server on a free display, a window manager configured so that
// none of Kestro's combinations is taken, optional docks with struts, real clients and the real
// kestro program. Everything it starts is stopped when it goes away. Failures are reported
// through `error()` so that tests can assert with a reason.
class X11Rig {
public:
    struct Options {
        int width = 1440;
        int height = 900;
    };

    X11Rig();
    explicit X11Rig(Options options);
    ~X11Rig();
    X11Rig(const X11Rig&) = delete;
    X11Rig& operator=(const X11Rig&) = delete;

    const std::string& error() const { return error_; }
    const std::filesystem::path& directory() const { return dir_; }

    // The X server and the rig's own connection to it.
    bool startServer();
    void stopServer();
    bool serverRunning() { return server_.running(); }
    const std::string& display() const { return display_; }
    xcb_connection_t* connection() const { return conn_; }
    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(const std::string& name);

    // Each monitor as xrandr's --setmonitor takes it, e.g. "*L 1920/508x1080/286+0+0 screen".
    bool setMonitors(const std::vector<std::string>& specs);
    std::vector<Frame> monitors();

    bool startWindowManager(WindowManagerKind kind, bool compositor = false);
    void stopWindowManager();
    bool windowManagerRunning();

    // Two dock windows reserving `top` and `bottom` pixels of the whole screen; waits until the
    // window manager's work area shows them.
    bool addDocks(int top, int bottom);

    // Starts a client and waits until its top-level window is managed, mapped and active.
    xcb_window_t startClient(const std::vector<std::string>& argv, const std::string& wmClass);
    ChildProcess* clientProcess(xcb_window_t window);
    // Kills the client at once, then waits until the window manager has dropped its window.
    void killClient(xcb_window_t window);
    bool activate(xcb_window_t window);
    xcb_window_t activeWindow();
    std::vector<xcb_window_t> clientList();
    std::optional<std::string> wmClass(xcb_window_t window);

    // The window as the user sees it: server-side decorations included, client-side shadows
    // excluded.
    std::optional<Frame> visibleFrame(xcb_window_t window);
    // The client window itself, shadows included.
    std::optional<Frame> clientFrame(xcb_window_t window);
    std::vector<uint32_t> cardinals(xcb_window_t window, const std::string& property);
    bool hasState(xcb_window_t window, const std::string& state);
    bool isViewable(xcb_window_t window);
    void maximize(xcb_window_t window);
    void minimize(xcb_window_t window);
    // Asks the window manager to close the window, as its close button does.
    void close(xcb_window_t window);
    // The window still exists on the server (mapped or not).
    bool exists(xcb_window_t window);

    // The real program, with its own configuration and runtime directories. `defaultsJson` is
    // written as its defaults file first. With `waitForHotKeys`, returns once the launch line is
    // out and its shortcuts are grabbed.
    bool startKestro(std::optional<std::string> defaultsJson = std::nullopt,
                     bool waitForHotKeys = true);
    ChildProcess& kestro() { return kestro_; }
    // The kestro program startKestro and spawnKestro run: the build's own unless set.
    void setKestroExecutable(std::string path) { executable_ = std::move(path); }
    // The environment startKestro gives the program; its instance socket lives under
    // kestroRuntimeDir()/kestro.
    std::vector<std::string> kestroEnvironment() const;
    // Kestro as one more program of a desktop session: the session's environment (its home,
    // session bus, runtime folder and desktop names) in place of a home and no bus of its own.
    void setSessionEnvironment(std::vector<std::string> env) { session_ = std::move(env); }
    // One more variable ("NAME=value") for every kestro started after this.
    void addKestroEnvironment(std::string variable) {
        extraKestroEnv_.push_back(std::move(variable));
    }
    // Kestro's own home folder, where its configuration lives.
    std::filesystem::path kestroHome() const { return dir_ / "kestro-home"; }
    std::filesystem::path kestroRuntimeDir() const { return dir_ / "kestro-run"; }
    // Starts one more kestro with `arguments` (the environment above unless given), for the
    // command line and second launches; its output goes to `name`.out and `name`.err.
    ChildProcess spawnKestro(const std::string& name, const std::vector<std::string>& arguments,
                             std::optional<std::vector<std::string>> env = std::nullopt);
    std::filesystem::path outputPath(const std::string& file) const { return dir_ / file; }
    std::string kestroLog() const { return kestro_.readStderr(); }
    bool waitForKestroLog(const std::string& text, std::chrono::milliseconds timeout = 5s);
    // True when a focused window of the rig's own gets no KeyPress for the combination: some
    // other client holds it.
    bool keyIsGrabbedElsewhere(uint32_t keysym, uint16_t modifiers);

    // Presses and releases a combination through XTest, modifiers first.
    void press(uint32_t keysym, uint16_t modifiers);
    // Tries to grab the combination from the rig's own connection. Keeps the grab when it
    // succeeds and `keep` is set.
    bool grabKey(uint32_t keysym, uint16_t modifiers, bool keep);
    void ungrabKey(uint32_t keysym, uint16_t modifiers);

    void sync();

private:
    void sendToRoot(xcb_window_t window, const std::string& type,
                    std::initializer_list<uint32_t> data);
    std::vector<std::string> baseEnvironment(const std::filesystem::path& home) const;
    ChildProcess spawn(const std::string& name, std::vector<std::string> argv,
                       std::optional<std::vector<std::string>> env = std::nullopt);
    xcb_keycode_t keycode(uint32_t keysym);
    xcb_window_t createWindow(const std::string& instance, bool keyEvents);
    // Maps the window until the window manager has taken it on.
    bool mapManaged(xcb_window_t window, bool destroyAfter);
    xcb_window_t createProbeWindow();
    bool fail(const std::string& message);
    void drainEvents();

    Options options_;
    std::filesystem::path dir_;
    std::string error_;
    std::string display_;
    ChildProcess server_;
    ChildProcess windowManager_;
    ChildProcess bus_;
    WindowManagerKind wmKind_ = WindowManagerKind::openbox;
    bool compositor_ = false;
    std::string executable_;
    std::vector<std::string> extraKestroEnv_;
    ChildProcess kestro_;
    std::map<xcb_window_t, ChildProcess> clients_;
    std::vector<ChildProcess> strays_;
    std::optional<std::vector<std::string>> session_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_key_symbols_t* keySymbols_ = nullptr;
    std::map<std::string, xcb_atom_t> atoms_;
    std::vector<xcb_generic_event_t*> keyEvents_;
    int spawnCount_ = 0;
};

}  // namespace kestro::x11test
