#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "platform/MainQueue.h"

namespace kestro {

// The main queue on a virtual clock: nothing runs until the test advances time.
class SimMainQueue : public MainQueue {
public:
    void async(std::function<void()> work) override;
    void asyncAfter(double seconds, std::function<void()> work) override;
    TimerId scheduleRepeating(double interval, std::function<void()> tick) override;
    void cancelTimer(TimerId timer) override;

    double now() const { return now_; }
    // Moves the clock forward, running everything that falls due on the way in time order,
    // including work scheduled by the work itself.
    void advance(double seconds);
    // Runs every pending one-shot task, moving the clock to each; repeating timers fire only as
    // the clock passes them.
    void runUntilIdle();
    // One-shot tasks not yet run.
    std::size_t pendingCount() const;
    bool hasRepeatingTimers() const { return !repeating_.empty(); }

private:
    struct Task {
        std::function<void()> work;
        TimerId timer = 0;  // non-zero for a repeating timer's next tick
    };
    void schedule(double at, Task task);
    bool runNext(double limit);

    double now_ = 0;
    uint64_t seq_ = 0;
    TimerId nextTimer_ = 1;
    std::map<std::pair<double, uint64_t>, Task> tasks_;
    std::map<TimerId, std::pair<double, std::function<void()>>> repeating_;
};

}  // namespace kestro
