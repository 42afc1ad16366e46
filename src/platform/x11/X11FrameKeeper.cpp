/*
 * Checks frames written shortly after a button release and writes them again when the window has
 * left its target. A write within the window after a release gets an entry in kept_, and a chain
 * of delayed checks on the main queue compares the window with it. The chain ends with the last
 * look, a vanished window, a failed write or too many rewrites.
 */
#include "platform/x11/X11FrameKeeper.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace kestro {

X11FrameKeeper::X11FrameKeeper(MainQueue& mainQueue, IsThere isThere, Write write, Log log,
                               Log trace)
    : mainQueue_(mainQueue),
      isThere_(std::move(isThere)),
      write_(std::move(write)),
      log_(std::move(log)),
      trace_(std::move(trace)) {}

// Checks already queued still run, but find no entry and return.
void X11FrameKeeper::buttonPressed() {
    released_.reset();
    kept_.clear();
}

void X11FrameKeeper::buttonReleased() {
    released_ = Clock::now();
}

void X11FrameKeeper::written(xcb_window_t window, const XRect& target) {
    // If write_ reports its frame back here, a fresh entry would reset the rewrite count and the
    // limit would not be reached.
    if (rewriting_) return;
    if (!released_ || Clock::now() - *released_ > kAfterRelease) {
        // A shortcut or the menu: no move of the manager's to race with. It also replaces what
        // an earlier drag left to be kept.
        kept_.erase(window);
        return;
    }
    Kept& kept = kept_[window];
    kept.target = target;
    kept.rewrites = 0;
    // A new number makes checks queued for an earlier write of this window return without acting.
    kept.generation = nextGeneration_++;
    scheduleCheck(window, kept, 0);
}

void X11FrameKeeper::scheduleCheck(xcb_window_t window, const Kept& kept, size_t step) {
    // kChecks counts from the write, so the waits are differences: 0.12, 0.18, 0.4 and 0.8
    // seconds.
    const double after = kChecks[step] - (step > 0 ? kChecks[step - 1] : 0);
    mainQueue_.asyncAfter(after, [this, window, generation = kept.generation, step] {
        check(window, generation, step);
    });
}

void X11FrameKeeper::check(xcb_window_t window, uint64_t generation, size_t step) {
    auto it = kept_.find(window);
    if (it == kept_.end() || it->second.generation != generation) return;
    Kept& kept = it->second;
    const auto there = isThere_(window, kept.target);
    if (!there) {
        kept_.erase(it);
        return;
    }
    const size_t last = std::size(kChecks) - 1;
    if (*there) {
        // Where it was sent; a manager that lags may still move it, so look again until the
        // last look.
        if (step == last) {
            kept_.erase(it);
            return;
        }
        scheduleCheck(window, kept, step + 1);
        return;
    }
    // A window found away at each look is rewritten at steps 0, 1 and 2, then given up at step 3.
    if (kept.rewrites >= kMaxRewrites) {
        if (log_) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "Kestro: the window manager keeps window 0x%x away from %d,%d %dx%d "
                          "after a drag; it stays where the manager put it",
                          window, kept.target.x, kept.target.y, kept.target.width,
                          kept.target.height);
            log_(line);
        }
        kept_.erase(it);
        return;
    }
    ++kept.rewrites;
    if (trace_) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Kestro: window 0x%x was moved away after a drag; written again (%d)", window,
                      kept.rewrites);
        trace_(line);
    }
    rewriting_ = true;
    const bool ok = write_(window, kept.target);
    rewriting_ = false;
    if (!ok) {
        kept_.erase(window);
        return;
    }
    // After a write again, always one more look, however late.
    scheduleCheck(window, kept_.at(window), std::min(step + 1, last));
}

}  // namespace kestro
