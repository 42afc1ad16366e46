/*
 * Checks the simulated queue by moving its clock by hand and noting which work has run.
 */
#include "platform/sim/SimMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro {
namespace {

TEST(SimMainQueueTest, RunsDueWorkInTimeOrderIncludingWorkScheduledWhileRunning) {
    SimMainQueue q;
    std::vector<std::string> seen;
    q.asyncAfter(0.5, [&] { seen.push_back("b@" + std::to_string(q.now())); });
    q.asyncAfter(0.1, [&] {
        seen.push_back("a");
        q.asyncAfter(0.2, [&] { seen.push_back("nested"); });  // due at 0.3, before b
    });
    q.async([&] { seen.push_back("now"); });

    q.advance(0.29);
    EXPECT_EQ(seen, (std::vector<std::string>{"now", "a"}));
    q.advance(0.01);
    EXPECT_EQ(seen.back(), "nested");
    q.runUntilIdle();
    EXPECT_EQ(seen.back(), "b@0.500000");
    EXPECT_EQ(q.pendingCount(), 0u);
}

TEST(SimMainQueueTest, RepeatingTimerTicksPerIntervalUntilCancelledEvenFromItsOwnTick) {
    SimMainQueue q;
    int ticks = 0;
    // Declared first and captured by reference, so the tick sees the id assigned after scheduling.
    MainQueue::TimerId id = 0;
    id = q.scheduleRepeating(1.0, [&] {
        if (++ticks == 3) q.cancelTimer(id);
    });
    q.advance(2.5);
    EXPECT_EQ(ticks, 2);
    // Reaches 12.5 seconds, enough for twelve ticks; the third cancels the timer, so the count
    // stops at 3.
    q.advance(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(q.hasRepeatingTimers());
}

}  // namespace
}  // namespace kestro
