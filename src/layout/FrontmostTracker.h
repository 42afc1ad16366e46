#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Workspace.h"

namespace kestro {

class Platform;

// Remembers the last application other than this one that became active, so that a command
// given while this program is in front (its settings window, say) reaches the window the user
// came from.
class FrontmostTracker {
public:
    static FrontmostTracker& shared();

    // Starts watching activations and seeds the record from the current frontmost application.
    void start();
    std::optional<int32_t> lastExternalPID() const { return *last_; }
    // The process of the application the user works in: the frontmost one unless it is this
    // program, else the last other one that was active.
    std::optional<int32_t> targetPID() const;
    // That application described: as its active window describes it when it is in front, else
    // as the desktop knows the last other one, if it still runs. One look at the front.
    std::optional<RunningApplication> targetApplication() const;

private:
    friend class Platform;
    FrontmostTracker() = default;

    // Shared with the activation observer, which outlives this object inside the workspace.
    std::shared_ptr<std::optional<int32_t>> last_ = std::make_shared<std::optional<int32_t>>();
    bool started_ = false;
};

}  // namespace kestro
