/*
 * Runs a caller's read on a detached thread and returns what is known once it finishes or the
 * deadline passes. Thread and caller share one Pending block: the thread stores its result under
 * the mutex, and takeFinished moves it into `last_` on the calling side. `pending_` stays set
 * until a result is collected, which keeps a second thread from starting. No lock guards `last_`
 * or `pending_`, so calls on one object must not overlap.
 */
#include "platform/desktop/DesktopBindingsReader.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace kestro {

struct DesktopBindingsReader::Pending {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<DesktopBindingsRead> result;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

DesktopBindingsReader::DesktopBindingsReader(Log log, std::chrono::milliseconds deadline)
    : log_(std::move(log)), deadline_(deadline) {}

// A read still going keeps its own share of what it writes to, and ends by itself.
DesktopBindingsReader::~DesktopBindingsReader() = default;

bool DesktopBindingsReader::takeFinished() {
    std::optional<DesktopBindingsRead> result;
    {
        // The lock ends with this block, before `pending_` is dropped: if the thread has already
        // let go of its share, that drop destroys the mutex, which must not be held then.
        std::lock_guard lock(pending_->mutex);
        if (!pending_->result) return false;
        result = std::move(pending_->result);
    }
    pending_.reset();
    if (log_)
        for (const auto& line : result->warnings) log_(line);
    last_ = std::move(result->bindings);
    return true;
}

std::vector<DesktopKeyBinding> DesktopBindingsReader::read(Read read) {
    if (pending_ && !takeFinished()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - pending_->started)
                                 .count();
        if (log_)
            log_("Kestro: the desktop's key bindings are still being read (for " +
                 std::to_string(seconds) + " s); keeping the " + std::to_string(last_.size()) +
                 " read before");
        return last_;
    }
    auto pending = std::make_shared<Pending>();
    pending_ = pending;
    try {
        std::thread([pending, read = std::move(read)] {
            auto result = read();
            std::lock_guard lock(pending->mutex);
            pending->result = std::move(result);
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        // No thread will fill this block; left set, it would make each later call report a read
        // still going.
        pending_.reset();
        if (log_)
            log_(std::string("Kestro: could not read the desktop's key bindings: ") + e.what());
        return last_;
    }
    {
        std::unique_lock lock(pending->mutex);
        // The predicate also catches a read that finished before the wait began, whose
        // notification nobody heard.
        pending->finished.wait_for(lock, deadline_, [&] { return pending->result.has_value(); });
    }
    if (!takeFinished() && log_)
        log_("Kestro: the desktop's key bindings were not read within " +
             std::to_string(deadline_.count()) + " ms; keeping the " +
             std::to_string(last_.size()) + " read before");
    return last_;
}

}  // namespace kestro
