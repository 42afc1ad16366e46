/*
 * Checks that the tracker remembers the process ID of the last application other than Kestro to
 * come to the front, both from activation events and from the one in front at start.
 */
#include "layout/FrontmostTracker.h"

#include <gtest/gtest.h>

#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

TEST(FrontmostTrackerTest, RecordsOtherApplicationsOnlyAndNeverForgets) {
    SimPlatform sim;
    const int32_t self = sim.process().pid;
    sim.addApp(self, "kestro");
    sim.addApp(100, "org.example.editor");
    sim.addApp(200);

    // With Kestro itself in front, start() has nothing to record.
    sim.workspace().setFrontmost(self);
    FrontmostTracker::shared().start();
    EXPECT_EQ(FrontmostTracker::shared().lastExternalPID(), std::nullopt);

    sim.workspace().activate(100);
    sim.workspace().activate(self);
    EXPECT_EQ(FrontmostTracker::shared().lastExternalPID(), 100);

    // Neither an activation without a process nor the recorded application's quitting clears the
    // value.
    sim.workspace().notifyActivation(std::nullopt);
    sim.workspace().activate(200);
    sim.workspace().removeApp(200);
    sim.ax().quit(200);
    EXPECT_EQ(FrontmostTracker::shared().lastExternalPID(), 200);
}

TEST(FrontmostTrackerTest, StartSeedsFromTheFrontmostOtherApplicationOnce) {
    SimPlatform sim;
    sim.addApp(100);
    sim.workspace().setFrontmost(100);
    FrontmostTracker::shared().start();
    FrontmostTracker::shared().start();
    EXPECT_EQ(FrontmostTracker::shared().lastExternalPID(), 100);
    // A second observer would handle each activation twice.
    EXPECT_EQ(sim.workspace().observerCount(), 1u);
}

}  // namespace
}  // namespace kestro
