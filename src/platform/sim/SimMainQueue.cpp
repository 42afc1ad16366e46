/*
 * Runs queued work on a virtual clock. Everything waits in one map ordered by due time and then by
 * a running sequence number, so tasks due at the same time run in the order they were queued.
 * Repeating timers keep their interval and callback in a second table and re-queue themselves at
 * each tick.
 */
#include "platform/sim/SimMainQueue.h"

#include <algorithm>

namespace kestro {

namespace {
// Sums of decimal delays are not exact in binary; a task due within this of the target runs.
constexpr double kSlack = 1e-9;
}  // namespace

void SimMainQueue::async(std::function<void()> work) {
    schedule(now_, {std::move(work), 0});
}

void SimMainQueue::asyncAfter(double seconds, std::function<void()> work) {
    schedule(now_ + std::max(0.0, seconds), {std::move(work), 0});
}

MainQueue::TimerId SimMainQueue::scheduleRepeating(double interval, std::function<void()> tick) {
    TimerId id = nextTimer_++;
    repeating_[id] = {interval, std::move(tick)};
    schedule(now_ + interval, {nullptr, id});
    return id;
}

void SimMainQueue::cancelTimer(TimerId timer) {
    repeating_.erase(timer);
    std::erase_if(tasks_, [timer](const auto& entry) { return entry.second.timer == timer; });
}

void SimMainQueue::schedule(double at, Task task) {
    tasks_.emplace(std::pair{at, seq_++}, std::move(task));
}

bool SimMainQueue::runNext(double limit) {
    if (tasks_.empty() || tasks_.begin()->first.first > limit + kSlack) return false;
    // The entry leaves the map before its work runs, so the work may schedule or cancel other
    // entries.
    auto node = tasks_.extract(tasks_.begin());
    now_ = std::max(now_, node.key().first);
    Task task = std::move(node.mapped());
    if (task.timer == 0) {
        task.work();
        return true;
    }
    auto it = repeating_.find(task.timer);
    if (it == repeating_.end()) return true;
    // The next tick is queued before this one runs, so a tick that cancels its own timer removes
    // it too. With interval 0.5, the tick at 1.0 queues 1.5.
    schedule(now_ + it->second.first, {nullptr, task.timer});
    auto tick = it->second.second;  // the tick may cancel its own timer
    tick();
    return true;
}

void SimMainQueue::advance(double seconds) {
    double target = now_ + seconds;
    while (runNext(target)) {
    }
    now_ = std::max(now_, target);
}

void SimMainQueue::runUntilIdle() {
    // Bounded so that work that keeps rescheduling itself cannot hang a test.
    for (int guard = 0; guard < 100000 && pendingCount() > 0; ++guard) {
        auto next = std::find_if(tasks_.begin(), tasks_.end(),
                                 [](const auto& entry) { return entry.second.timer == 0; });
        // The earliest entry runs, which may be a timer tick due before this one-shot task; the
        // loop then looks again.
        runNext(next->first.first);
    }
}

std::size_t SimMainQueue::pendingCount() const {
    return std::count_if(tasks_.begin(), tasks_.end(),
                         [](const auto& entry) { return entry.second.timer == 0; });
}

}  // namespace kestro
