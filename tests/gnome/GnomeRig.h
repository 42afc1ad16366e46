#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace kestro::gnometest {

using namespace std::chrono_literals;
using x11test::ChildProcess;

// A rectangle in the Shell's global coordinates (origin top-left, y downwards).
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Frame& f);

// One window as GNOME Shell reports it.
struct WindowInfo {
    std::string id;
    std::string caption;
    Frame frame;
    bool active = false;
    bool minimized = false;
    bool maximized = false;
    bool wayland = false;
    int monitor = 0;
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

// One throwaway GNOME Wayland world: a system and a session bus of its own, a headless
// gnome-shell with virtual monitors, Xwayland on a display chosen here, Kestro's extension
// installed and enabled in a private home before the Shell starts (with the test-only methods
// beside it), real clients and the real kestro program. Everything it starts is stopped when it
// goes away; failures are reported through `error()`.
class GnomeRig {
public:
    struct Options {
        int width = 1440;
        int height = 900;
        int monitors = 1;
        // Kestro's extension installed where a package puts it before the Shell starts (it is
        // switched on in the user's settings either way).
        bool extension = true;
    };

    explicit GnomeRig(Options options);
    ~GnomeRig();
    GnomeRig(const GnomeRig&) = delete;
    GnomeRig& operator=(const GnomeRig&) = delete;

    const std::string& error() const { return error_; }

    // The buses and the Shell with Xwayland; true when the Shell is up with the extension.
    bool start();
    // Logs out and in again: Kestro, the clients and the Shell stop, and the Shell starts anew,
    // loading the extension Kestro put in the user's folder if it did.
    bool newLogin();
    const std::string& waylandSocket() const { return socket_; }
    const std::string& xDisplay() const { return xDisplay_; }

    std::vector<WindowInfo> windows();
    std::optional<WindowInfo> window(const std::string& caption);
    // The work area and the geometry of monitor `index` (the primary first).
    std::optional<Frame> workArea(int index);
    std::optional<Frame> monitorGeometry(int index);
    int monitorCount();

    // Starts the Qt 6 test window as a Wayland or an Xwayland client and waits until the Shell
    // shows it focused.
    bool startWindow(const std::string& caption, bool wayland, int width = 620, int height = 400);
    // A Wayland window that, for a moment after leaving the maximised state, answers new sizes
    // without drawing them, and ignores a size it believes it has (tests/gnome/client).
    bool startStubbornWindow(const std::string& caption);
    // Moves a window as the user could, and waits for the frame.
    bool placeWindow(const std::string& caption, const Frame& frame);
    // "maximized", "minimized", "fullscreen" or "active", as the user would.
    bool setState(const std::string& caption, const std::string& state);

    // Input through the extension's test-only virtual devices: a combination of key symbols
    // (all down in order, then up in reverse); the pointer to a place; the left button.
    bool pressKeys(const std::vector<uint32_t>& keySymbols);
    bool movePointer(double x, double y);
    // Presses a combination and waits until the window's frame is `frame`: the time in between
    // in milliseconds, measured inside the Shell; none when it did not get there in 3 s.
    std::optional<double> measureKeys(const std::vector<uint32_t>& keySymbols,
                                      const std::string& caption, const Frame& frame);
    bool pointerButton(bool pressed);

    // Kestro's drag preview as the extension shows it (none when hidden), and whether the Shell's
    // own tile preview shows too.
    struct Previews {
        std::optional<Frame> kestro;
        bool shell = false;
    };
    std::optional<Previews> previews();
    // The screen as the user sees it, saved as a PNG file.
    bool screenshot(const std::filesystem::path& path);

    // The real program with the session's environment and these defaults (the offer of free
    // keys counted as answered unless they say otherwise); waits for its ready line.
    bool startKestro(const std::string& defaultsJson = "");
    ChildProcess& kestro() { return kestro_; }
    std::string kestroLog() const { return kestro_.readStderr(); }
    int runKestro(const std::vector<std::string>& arguments, std::string* errorOutput = nullptr,
                  std::string* output = nullptr);
    std::vector<std::string> kestroEnvironment() const;
    bool serviceRegistered(const std::string& service);
    std::optional<std::string> busCall(const std::vector<std::string>& arguments);
    std::string shellLog() const { return shell_.readStderr(); }

    // Kestro's button in the top bar: the rows its menu shows, as JSON (title, shortcut,
    // sensitive, icon; or separator), none while there is no button.
    std::optional<std::string> topBar();
    bool openTopBar();
    // Chooses the row with this title as a click would.
    bool chooseTopBarRow(const std::string& title);
    std::filesystem::path directory() const { return dir_; }
    // The process ids of everything the world started that still runs (none after it is gone).
    std::vector<int> processes();

    // Any program, started with the session's environment; the caller keeps it.
    ChildProcess startProgram(const std::string& name, std::vector<std::string> argv);
    // Whether the Shell holds these keys (an accelerator, "<Control><Alt>u") for anyone.
    bool keysGrabbed(const std::string& accelerator);

private:
    ChildProcess spawn(const std::string& name, std::vector<std::string> argv,
                       std::vector<std::string> env);
    std::vector<std::string> baseEnvironment() const;
    bool fail(const std::string& message);
    // The client just started, until its window called `caption` is shown and active.
    bool awaitWindow(const std::string& caption);
    std::optional<std::string> testing(const std::string& method,
                                       const std::vector<std::string>& arguments = {});
    std::optional<std::string> shellSnapshot();
    bool chooseXDisplay();
    bool startShell(bool withExtension);
    bool addTestMethods(const std::filesystem::path& extension);
    void removeXDisplayLeftovers();
    std::string xAuthority() const;

    Options options_;
    std::filesystem::path dir_;
    std::string error_;
    std::string socket_;
    std::string xDisplay_;
    std::string busAddress_;
    std::string systemBusAddress_;
    ChildProcess systemBus_;
    ChildProcess bus_;
    ChildProcess shell_;
    ChildProcess kestro_;
    std::vector<ChildProcess> clients_;
    pid_t shellPid_ = -1;
    int spawnCount_ = 0;
};

// The pids of processes whose environment names `directory` (the world's private home), for a
// check that nothing is left behind.
std::vector<int> processesUsing(const std::filesystem::path& directory);

}  // namespace kestro::gnometest
