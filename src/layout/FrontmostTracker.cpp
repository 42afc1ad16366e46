/*
 * Works out which application commands are aimed at when this program itself may be in front.
 * start() registers an observer that keeps the last foreign process id in a shared record. The
 * target queries look at the current frontmost application first and use that record only when it
 * is absent or is this program.
 */
#include "layout/FrontmostTracker.h"

#include "platform/Platform.h"

namespace kestro {

FrontmostTracker& FrontmostTracker::shared() {
    return Platform::current().shared<FrontmostTracker>();
}

void FrontmostTracker::start() {
    if (started_) return;
    started_ = true;
    auto& platform = Platform::current();
    const int32_t self = platform.process().processIdentifier();
    // A weak pointer lets the observer outlive the tracker: lock() then gives null and the
    // activation is ignored.
    std::weak_ptr<std::optional<int32_t>> record = last_;
    platform.workspace().addActivationObserver(
        [record, self](const std::optional<RunningApplication>& app) {
            auto last = record.lock();
            if (last && app && app->processIdentifier != self) *last = app->processIdentifier;
        });
    // Covers the application already in front, so a target can exist before the first activation
    // is reported.
    auto front = platform.workspace().frontmostApplication();
    if (front && front->processIdentifier != self) *last_ = front->processIdentifier;
}

std::optional<int32_t> FrontmostTracker::targetPID() const {
    auto& platform = Platform::current();
    auto front = platform.workspace().frontmostApplication();
    if (front && front->processIdentifier != platform.process().processIdentifier())
        return front->processIdentifier;
    return *last_;
}

std::optional<RunningApplication> FrontmostTracker::targetApplication() const {
    auto& platform = Platform::current();
    auto front = platform.workspace().frontmostApplication();
    if (front && front->processIdentifier != platform.process().processIdentifier()) return front;
    // The first star reaches through the shared pointer, the second into the optional.
    if (!*last_) return std::nullopt;
    return platform.workspace().runningApplication(**last_);
}

}  // namespace kestro
