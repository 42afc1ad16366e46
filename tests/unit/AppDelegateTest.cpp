/*
 * Drives the application's launch and the windows it opens against a simulated desktop. The launch
 * tests prepare permission, stored settings and the frontmost application first, then check the
 * log line, prompt, tray item, shortcuts and drag monitor, including their order. The window tests
 * launch once in the fixture, then act through the tray menu or the reopen call. Delayed work runs
 * when the simulated clock is advanced, so each test decides whether the delegate or its window
 * still exists at that moment.
 */
#include "shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/DragSnapMonitor.h"
#include "layout/FrontmostTracker.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppSettings.h"
#include "settings/L10n.h"

namespace kestro {
namespace {

constexpr int32_t kEditor = 100;

// Fetches the menu of the most recently made tray item. It throws when there is none because it
// returns a reference, and GoogleTest's fatal assertions need a function that returns void.
Menu& trayMenu(SimPlatform& sim) {
    SimStatusItem* item = sim.statusBar().lastItem();
    if (!item || !item->menu()) throw std::runtime_error("no tray menu");
    return *item->menu();
}

// One launch situation, with the desktop's state first and the expected outcome after it. Without
// a prompt the settings window is not expected either.
struct LaunchCase {
    const char* name;
    bool trusted;           // the window manager answers
    bool otherAppReadable;  // another application's window data can be read
    bool hotKeysStored;     // the stored shortcuts setting
    const char* logLine;
    int prompts;
    std::size_t registeredKeys;
    bool opensSettings;  // 0.4 s after the launch
};

class AppDelegateLaunchTest : public ::testing::TestWithParam<LaunchCase> {};

// The launch order: tracker seeded, one launch line, a prompt only when nothing says windows can
// be controlled, shortcuts per the stored setting, the drag monitor installed.
TEST_P(AppDelegateLaunchTest, RunsTheLaunchSequence) {
    const LaunchCase& c = GetParam();
    SimPlatform sim;
    sim.process().pid = 4242;
    sim.resources().bundleDir = KESTRO_RESOURCES_DIR;
    sim.addApp(kEditor, "org.example.editor");
    sim.workspace().activate(kEditor);
    // These settings have to be in place before the launch, which reads them once to build its log
    // line and decide on the prompt.
    sim.ax().setTrusted(c.trusted);
    // Failing the editor's role read makes the live probe fail, which the log line shows as
    // axProbe=0, independently of the trust flag.
    if (!c.otherAppReadable)
        sim.ax().failRead(sim.ax().app(kEditor), "AXRole", kAXErrorAPIDisabled);
    sim.userDefaults().set("hotKeysEnabled", c.hotKeysStored);

    // The tray item comes after the launch line and the prompt, before the shortcuts and the
    // drag monitor.
    std::vector<std::string> atTrayItem;
    // The callback runs in the middle of the launch and notes how many log lines, prompts,
    // shortcut handlers and drag monitors exist then. The expected 1, prompts, 0, 0 fixes the
    // order of the steps, which the final counts could not show.
    sim.statusBar().onItemCreated = [&] {
        atTrayItem = {std::to_string(sim.systemLog().lines.size()),
                      std::to_string(sim.ax().promptCount()),
                      std::to_string(sim.hotKeys().handlerInstallCount()),
                      std::to_string(sim.eventMonitors().globalCount())};
    };
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(atTrayItem, (std::vector<std::string>{"1", std::to_string(c.prompts), "0", "0"}));
    EXPECT_FALSE(trayMenu(sim).items().empty());

    // The clock stops at 0.39 s and then at 0.41 s, on either side of the 0.4 s delay.
    sim.advance(0.39);
    EXPECT_EQ(sim.userInterface().windowsCreated, 0);
    sim.advance(0.02);
    EXPECT_EQ(sim.userInterface().windowsCreated, c.opensSettings ? 1 : 0);
    if (c.opensSettings) {
        ASSERT_EQ(sim.userInterface().windows().size(), 1u);
        const SimAppWindow& window = *sim.userInterface().windows().front();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.centerCount, 1);
        EXPECT_EQ(window.title(), "Kestro Settings");
        EXPECT_EQ(window.contentSize, (Size{470, 610}));
        EXPECT_EQ(window.styleMask, 7u);
    }

    EXPECT_EQ(FrontmostTracker::shared().lastExternalPID(), kEditor);
    EXPECT_EQ(sim.systemLog().lines, std::vector<std::string>{c.logLine});
    EXPECT_EQ(sim.ax().promptCount(), c.prompts);
    // With shortcuts stored as off no key is registered, yet the handler is still installed once,
    // so turning them on later needs no new launch.
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), c.registeredKeys);
    EXPECT_EQ(sim.hotKeys().handlerInstallCount(), 1);
    EXPECT_EQ(sim.eventMonitors().globalCount(), 1u);
}

// The logged trusted value is true when either the flag or the probe says so: probeOnly has the
// flag off and still logs trusted=1. Only when both fail does the launch prompt and open the
// settings.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDelegateLaunchTest,
    ::testing::Values(LaunchCase{"trusted", true, true, true,
                                 "Kestro: launched pid=4242 trusted=1 axProbe=1", 0, 18, false},
                      LaunchCase{"probeOnly", false, true, true,
                                 "Kestro: launched pid=4242 trusted=1 axProbe=1", 0, 18, false},
                      LaunchCase{"flagOnly", true, false, true,
                                 "Kestro: launched pid=4242 trusted=1 axProbe=0", 0, 18, false},
                      LaunchCase{"untrusted", false, false, true,
                                 "Kestro: launched pid=4242 trusted=0 axProbe=0", 1, 18, true},
                      LaunchCase{"shortcutsOff", true, true, false,
                                 "Kestro: launched pid=4242 trusted=1 axProbe=1", 0, 0, false}),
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
    // This list also keeps the registrations that have ended: 18 from the launch and 18 from
    // turning shortcuts back on make 36. A repeated off must add nothing.
    EXPECT_EQ(sim.hotKeys().registrations().size(), 36u);
}

// Starts each test with a launched delegate. The platform is declared before the delegate, so it
// is built first and destroyed last, and the delegate can use it for its whole life.
class AppDelegateWindowTest : public ::testing::Test {
protected:
    AppDelegateWindowTest() {
        sim.resources().bundleDir = KESTRO_RESOURCES_DIR;
        delegate.applicationDidFinishLaunching();
    }
    SimUserInterface& ui() { return sim.userInterface(); }
    void chooseInMenu(const std::string& title) {
        Menu& menu = trayMenu(sim);
        // Takes the first row with this title and returns right after its action; reaching the end
        // means no row matched, which is recorded as a failure without stopping the test.
        for (std::size_t i = 0; i < menu.items().size(); ++i)
            if (menu.items()[i].title == title) return menu.performActionForItem(i);
        ADD_FAILURE() << "no row " << title;
    }

    SimPlatform sim;
    AppDelegate delegate;
};

// One window while it shows; a closed one is replaced by a new one; a reopen always answers
// with the window and true.
TEST_F(AppDelegateWindowTest, SettingsWindowIsReusedWhileShownAndRebuiltAfterAClose) {
    chooseInMenu("Settings…");
    chooseInMenu("Settings…");
    ASSERT_EQ(ui().windows().size(), 1u);
    SimAppWindow* first = ui().windows().front();
    // The second choice brings the same window to the front again, so it counts two orderings but
    // one creation.
    EXPECT_EQ(first->orderFrontCount, 2);
    EXPECT_EQ(ui().windowsCreated, 1);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_EQ(ui().windowsCreated, 1);

    // Do not use first after this: the closed window is dropped once the reopen builds its
    // replacement.
    first->close();
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(ui().windowsCreated, 2);
    ASSERT_EQ(ui().windows().size(), 1u) << "the closed window is let go";
    EXPECT_TRUE(ui().windows().front()->isVisible());
    EXPECT_GE(ui().activations, 3);
}

// The window's title follows a language change a moment later; with no window nothing is built.
TEST_F(AppDelegateWindowTest, TitleFollowsTheLanguage) {
    // No window exists yet, so the change must neither build one nor keep a title update that does
    // so later.
    L10n::setLanguage(AppLanguage::german);
    sim.advance(0.01);
    EXPECT_EQ(ui().windowsCreated, 0);

    // This window is built while German is set, so it starts with the German title. The switch to
    // English shows up only after the clock moves.
    delegate.openSettings();
    L10n::setLanguage(AppLanguage::english);
    EXPECT_EQ(ui().windows().front()->title(), "Kestro-Einstellungen")
        << "not during the announcement";
    sim.advance(0.01);
    EXPECT_EQ(ui().windows().front()->title(), "Kestro Settings");
}

struct AboutCase {
    std::optional<std::string> version;
    const char* shown;
};

// Help and about are modal alerts with one OK button; about shows the build's version, or 0.2.
TEST_F(AppDelegateWindowTest, HelpAndAboutAlerts) {
    chooseInMenu("Help");
    ASSERT_EQ(ui().alerts.size(), 1u);
    EXPECT_EQ(ui().alerts[0].messageText, "Kestro Help");
    EXPECT_EQ(ui().alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(ui().alerts[0].style, Alert::Style::informational);

    for (const AboutCase& c :
         {AboutCase{"0.3", "Version 0.3"}, AboutCase{std::nullopt, "Version 0.2"}}) {
        // The version changes after the launch, so the about text has to read it when the row is
        // chosen.
        sim.resources().version = c.version;
        chooseInMenu("About Kestro");
        const Alert& about = ui().alerts.back();
        EXPECT_EQ(about.messageText, "About Kestro");
        const std::string tail = std::string("\n\n") + c.shown;
        // The sizes are unsigned, so a text shorter than the tail would wrap the subtraction
        // below; stopping here keeps substr() within range.
        ASSERT_GE(about.informativeText.size(), tail.size());
        EXPECT_EQ(about.informativeText.substr(about.informativeText.size() - tail.size()), tail);
    }
}

// The delayed opening does nothing once the delegate is gone.
TEST(AppDelegateTest, DelayedOpeningAfterTheDelegateIsGone) {
    SimPlatform sim;
    sim.ax().setTrusted(false);
    {
        // The inner scope destroys the delegate before the clock moves at all. The advance to 1 s
        // then passes the 0.4 s at which the settings window would open.
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
    }
    sim.advance(1);
    EXPECT_EQ(sim.userInterface().windowsCreated, 0);
}

}  // namespace
}  // namespace kestro
