#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/MainQueue.h"
#include "platform/x11/XConnection.h"

namespace kestro {

// Makes a drag's result stick. When the button comes up, the window manager ends its own move
// of the window too, and on a busy machine it may do so after this program has written the new
// frame: the window then keeps its new place but gets its old size back (the manager's end of
// the move wins). So a window written just after a release is looked at again a few times, and
// written again while it is not where it was sent; a manager that keeps refusing is named once
// in the log, and nothing loops. A new press lets go of everything: the user is moving windows
// again.
class X11FrameKeeper {
public:
    using Clock = std::chrono::steady_clock;
    // Whether the window is at `target` (as far as the manager can put it there); none when the
    // window is gone.
    using IsThere = std::function<std::optional<bool>(xcb_window_t, const XRect& target)>;
    using Write = std::function<bool(xcb_window_t, const XRect& target)>;
    using Log = std::function<void(const std::string&)>;

    // A write this long after a release is a drag's result (or its delayed second write).
    static constexpr std::chrono::milliseconds kAfterRelease{800};
    // Looks after the last write, and how many writes again at most.
    static constexpr double kChecks[] = {0.12, 0.3, 0.7, 1.5};
    static constexpr int kMaxRewrites = 3;

    // `log` takes the line about a manager that keeps refusing; `trace` (may be empty) a line
    // for each write again.
    X11FrameKeeper(MainQueue& mainQueue, IsThere isThere, Write write, Log log, Log trace);

    void buttonPressed();
    void buttonReleased();
    // Every frame written, with the target visible frame in root coordinates.
    void written(xcb_window_t window, const XRect& target);

private:
    struct Kept {
        XRect target;
        int rewrites = 0;
        uint64_t generation = 0;
    };

    void check(xcb_window_t window, uint64_t generation, size_t step);
    void scheduleCheck(xcb_window_t window, const Kept& kept, size_t step);

    MainQueue& mainQueue_;
    IsThere isThere_;
    Write write_;
    Log log_;
    Log trace_;
    std::optional<Clock::time_point> released_;
    bool rewriting_ = false;
    uint64_t nextGeneration_ = 1;
    std::map<xcb_window_t, Kept> kept_;
};

}  // namespace kestro
