#pragma once

#include <cstdint>
#include <functional>

namespace kestro {

// The one thread everything runs on. Delays are in seconds.
class MainQueue {
public:
    using TimerId = uint64_t;

    virtual ~MainQueue() = default;

    virtual void async(std::function<void()> work) = 0;
    virtual void asyncAfter(double seconds, std::function<void()> work) = 0;
    // Runs `tick` every `interval` seconds until cancelled.
    virtual TimerId scheduleRepeating(double interval, std::function<void()> tick) = 0;
    virtual void cancelTimer(TimerId timer) = 0;
};

}  // namespace kestro
