#include "shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/DragSnapMonitor.h"
#include "layout/FrontmostTracker.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppSettings.h"

namespace kestro {
namespace {

constexpr int32_t kEditor = 100;

struct LaunchCase {
    const char* name;
    bool trusted;           // the window manager answers
    bool otherAppReadable;  // another application's window data can be read
    bool hotKeysStored;     // the stored shortcuts setting
    const char* logLine;
    int prompts;
    std::size_t registeredKeys;
};

class AppDelegateLaunchTest : public ::testing::TestWithParam<LaunchCase> {};

// The launch order: tracker seeded, one launch line, a prompt only when nothing says windows can
// be controlled, shortcuts per the stored setting, the drag monitor installed.
TEST_P(AppDelegateLaunchTest, RunsTheLaunchSequence) {
    const LaunchCase& c = GetParam();
    SimPlatform sim;
    sim.process().pid = 4242;
    sim.addApp(kEditor, "org.example.editor");
    sim.workspace().activate(kEditor);
    sim.ax().setTrusted(c.trusted);
    if (!c.otherAppReadable)
        sim.ax().failRead(sim.ax().app(kEditor), "AXRole", kAXErrorAPIDisabled);
    sim.userDefaults().set("hotKeysEnabled", c.hotKeysStored);

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    EXPECT_EQ(FrontmostTracker::shared().lastExternalPID(), kEditor);
    EXPECT_EQ(sim.systemLog().lines, std::vector<std::string>{c.logLine});
    EXPECT_EQ(sim.ax().promptCount(), c.prompts);
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), c.registeredKeys);
    EXPECT_EQ(sim.hotKeys().handlerInstallCount(), 1);
    EXPECT_EQ(sim.eventMonitors().globalCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppDelegateLaunchTest,
    ::testing::Values(LaunchCase{"trusted", true, true, true,
                                 "Kestro: launched pid=4242 trusted=1 axProbe=1", 0, 18},
                      LaunchCase{"probeOnly", false, true, true,
                                 "Kestro: launched pid=4242 trusted=1 axProbe=1", 0, 18},
                      LaunchCase{"flagOnly", true, false, true,
                                 "Kestro: launched pid=4242 trusted=1 axProbe=0", 0, 18},
                      LaunchCase{"untrusted", false, false, true,
                                 "Kestro: launched pid=4242 trusted=0 axProbe=0", 1, 18},
                      LaunchCase{"shortcutsOff", true, true, false,
                                 "Kestro: launched pid=4242 trusted=1 axProbe=1", 0, 0}),
    [](const ::testing::TestParamInfo<LaunchCase>& c) { return std::string(c.param.name); });

TEST(AppDelegateTest, ShortcutsFollowTheSettingAfterLaunch) {
    SimPlatform sim;
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(sim.hotKeys().activeRegistrations().size(), 18u);

    AppSettings::shared().setHotKeysEnabled(false);
    EXPECT_TRUE(sim.hotKeys().activeRegistrations().empty());
    AppSettings::shared().setHotKeysEnabled(false);  // unchanged: nothing to do
    AppSettings::shared().setHotKeysEnabled(true);
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), 18u);
    EXPECT_EQ(sim.hotKeys().registrations().size(), 36u);
}

}  // namespace
}  // namespace kestro
