#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"

struct xcb_connection_t;

namespace kestro::kwintest {

using namespace std::chrono_literals;
using x11test::ChildProcess;

// A rectangle in KWin's global coordinates (origin top-left, y downwards).
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Frame& f);

// One window as KWin reports it.
struct WindowInfo {
    std::string id;
    std::string caption;
    Frame frame;
    bool active = false;
    bool minimized = false;
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

// One throwaway Plasma Wayland world: a session bus of its own, a headless KWin (virtual outputs,
// Xwayland on a display chosen here), kded with the tray watcher, real clients and the real
// kestro program. Everything it starts is stopped when it goes away; failures are reported
// through `error()` so that tests can assert with a reason.
class KWinRig {
public:
    struct Options {
        int width = 1440;
        int height = 900;
        int outputs = 1;
        // kded with the tray watcher, only in the worlds that look at the tray.
        bool tray = false;
    };

    explicit KWinRig(Options options);
    ~KWinRig();
    KWinRig(const KWinRig&) = delete;
    KWinRig& operator=(const KWinRig&) = delete;

    const std::string& error() const { return error_; }

    // The bus, KWin with Xwayland, and kded's tray watcher; true when all answer.
    bool start();
    // Ends KWin (its Wayland clients go with it) and starts it again on the same socket, as
    // after a crash; true once it is back on the bus. The new one runs without Xwayland.
    bool restartKWin();
    const std::string& waylandSocket() const { return socket_; }
    const std::string& xDisplay() const { return xDisplay_; }
    const std::string& busAddress() const { return busAddress_; }

    // Evaluates a JavaScript expression inside KWin (a script loaded for the purpose) and
    // returns its value as JSON text; none when KWin did not answer in time. The expression, and
    // the scripts below, may use windowList(), activeWindow(), activate(window),
    // onWindowAdded(function) and area(kind, output index), which read the same on KWin 5.27 and
    // Plasma 6.
    std::optional<std::string> evaluate(const std::string& expression);
    // Loads and runs a script that stays (a watcher); its print() lines land in kwinLog().
    bool loadScript(const std::string& name, const std::string& source);
    std::vector<WindowInfo> windows();
    std::optional<WindowInfo> window(const std::string& caption);
    // The window's frame once KWin has it at `expected` (a Wayland client answers a frame or two
    // later), or as it ended up.
    Frame settledFrame(const std::string& caption, const Frame& expected);
    // KWin's MaximizeArea and ScreenArea of output `index`.
    std::optional<Frame> workArea(int index);
    std::optional<Frame> outputGeometry(int index);

    // Starts the test window (Qt 6) as a Wayland or an Xwayland client and waits until KWin
    // shows it active. Its caption is `caption`.
    bool startWindow(const std::string& caption, bool wayland, int width = 620, int height = 400);
    // A Wayland window that, for a moment after leaving the maximised state, answers new sizes
    // without drawing them, and ignores a size it believes it has (tests/wayland).
    bool startStubbornWindow(const std::string& caption);
    // A dock (an Xwayland window of type dock) reserving `height` pixels at the bottom of the
    // first output; waits until KWin's work area leaves it out.
    bool addDock(int height);
    // Asks KWin to move the window to a frame (as the user could) and waits for it.
    bool placeWindow(const std::string& caption, const Frame& frame);

    // Real input through KWin's fake-input protocol (see client/FakeInput.c for the steps).
    bool input(const std::vector<std::string>& steps, std::string* output = nullptr);
    // The same, with `atStamp` called once the steps have reached their "stamp" (while the
    // steps after it, a pause for one, go on).
    bool inputWithStop(const std::vector<std::string>& steps, const std::function<void()>& atStamp);
    // Whether KWin offers its screenshot interface (KWin 6.3 without a GPU render node had none).
    bool screenshotsOffered();
    // A picture of the whole desktop through KWin's screenshot interface, saved as PNG.
    bool screenshot(const std::filesystem::path& png);
    // Presses a combination of Linux key codes: all down in order, then up in reverse.
    bool pressKeys(const std::vector<int>& keys);

    // The real program with the session's environment; waits for its ready line.
    bool startKestro(const std::string& defaultsJson = "");
    ChildProcess& kestro() { return kestro_; }
    std::string kestroLog() const { return kestro_.readStderr(); }
    // kestro with arguments (a command, --settings) in the same environment; its exit status.
    int runKestro(const std::vector<std::string>& arguments, std::string* errorOutput = nullptr);
    std::vector<std::string> kestroEnvironment() const;
    // Whether an object answers at `service` on the rig's bus.
    bool serviceRegistered(const std::string& service);
    // A call with gdbus on the rig's bus; its standard output, none on failure.
    std::optional<std::string> busCall(const std::vector<std::string>& arguments);
    std::string kwinLog() const { return kwin_.readStderr(); }
    std::filesystem::path directory() const { return dir_; }
    // What the client started `index`-th (windows, in order) wrote to standard error; the test
    // window writes the keys it receives there.
    std::string clientLog(size_t index) const {
        return index < clients_.size() ? clients_[index].readStderr() : std::string();
    }
    // Another program of the session (its own bus connection, Kestro's environment); it ends
    // when the returned process goes.
    ChildProcess startProgram(const std::string& name, std::vector<std::string> argv) {
        return spawn(name, std::move(argv), kestroEnvironment());
    }

private:
    ChildProcess spawn(const std::string& name, std::vector<std::string> argv,
                       std::vector<std::string> env, int fd3 = -1, int fd4 = -1);
    std::vector<std::string> baseEnvironment() const;
    std::vector<std::string> kwinEnvironment() const;
    std::vector<std::string> kwinArguments(bool xwayland) const;
    bool fail(const std::string& message);
    // The client just started, until its window called `caption` is shown and active.
    bool awaitWindow(const std::string& caption);
    bool reserveXDisplay(int& fdPath, int& fdAbstract);

    Options options_;
    std::filesystem::path dir_;
    std::string error_;
    std::string socket_;
    std::string xDisplay_;
    std::filesystem::path xLock_;
    std::filesystem::path xSocket_;
    std::string busAddress_;
    ChildProcess bus_;
    ChildProcess kwin_;
    ChildProcess kded_;
    ChildProcess trayHost_;
    ChildProcess kestro_;
    std::vector<ChildProcess> clients_;
    std::vector<xcb_connection_t*> docks_;
    int probeCount_ = 0;
    int spawnCount_ = 0;
};

}  // namespace kestro::kwintest
