#include "layout/AXPermission.h"

#include <gtest/gtest.h>

#include "layout/FrontmostTracker.h"
#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

class AXPermissionTest : public ::testing::Test {
protected:
    SimPlatform sim;
    int32_t self() { return sim.process().pid; }
};

TEST_F(AXPermissionTest, LiveTestReadsTheFrontmostOtherApplicationRegardlessOfTheTrustFlag) {
    sim.addApp(100);
    sim.ax().setTrusted(false);
    sim.workspace().setFrontmost(100);
    EXPECT_TRUE(AXPermission::canControlWindows());

    sim.ax().setAPIDisabled(true);
    EXPECT_FALSE(AXPermission::canControlWindows());
}

TEST_F(AXPermissionTest, WithThisProgramInFrontItUsesTheTrackedApplication) {
    sim.addApp(self());
    sim.addApp(100);
    sim.workspace().setFrontmost(self());
    FrontmostTracker::shared().start();
    EXPECT_FALSE(AXPermission::canControlWindows());  // nothing seen since launch

    sim.workspace().activate(100);
    sim.workspace().activate(self());
    EXPECT_TRUE(AXPermission::canControlWindows());

    sim.ax().quit(100);
    EXPECT_FALSE(AXPermission::canControlWindows());
}

TEST_F(AXPermissionTest, OpenSystemSettingsOpensThePlatformsPageWhenThereIsOne) {
    sim.workspace().setWindowControlSettingsURL("help:window-control");
    AXPermission::openSystemSettings();
    sim.workspace().setWindowControlSettingsURL(std::nullopt);
    AXPermission::openSystemSettings();
    EXPECT_EQ(sim.workspace().openedURLs(), std::vector<std::string>{"help:window-control"});
}

TEST_F(AXPermissionTest, RelaunchStartsTheExecutableAndTerminatesHalfASecondLaterEvenOnFailure) {
    for (bool started : {true, false}) {
        SimPlatform fresh;
        fresh.process().launchResult = started;
        AXPermission::relaunchApp();
        ASSERT_EQ(fresh.process().launches.size(), 1u);
        EXPECT_EQ(fresh.process().launches[0].executable, fresh.process().executable);
        EXPECT_TRUE(fresh.process().launches[0].arguments.empty());
        fresh.advance(0.49);
        EXPECT_EQ(fresh.process().terminateCount, 0);
        fresh.advance(0.01);
        EXPECT_EQ(fresh.process().terminateCount, 1);
    }
}

}  // namespace
}  // namespace kestro
