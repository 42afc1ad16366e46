/*
 * Covers how the program finds out whether it may control windows, where it sends the user to
 * allow that, and how it restarts itself. The permission check probes a live application: the
 * frontmost one, or the last one tracked while this program is in front. The settings tests follow
 * the choice between the desktop's own page and a shipped help page. The calls under test are
 * static and take no platform, so each test sets up the simulation first and then reads what was
 * opened, launched or ended.
 */
#include "layout/AXPermission.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Files.h"
#include "layout/FrontmostTracker.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppLanguage.h"
#include "settings/HelpPage.h"
#include "settings/L10n.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

class AXPermissionTest : public ::testing::Test {
protected:
    SimPlatform sim;
    // The simulated process id of this program, used to put the program itself in front.
    int32_t self() { return sim.process().pid; }
};

TEST_F(AXPermissionTest, LiveTestReadsTheFrontmostOtherApplicationRegardlessOfTheTrustFlag) {
    sim.addApp(100);
    sim.ax().setTrusted(false);
    sim.workspace().setFrontmost(100);
    EXPECT_TRUE(AXPermission::canControlWindows());

    // With the whole interface disabled the probe of application 100 fails, and the answer turns
    // to false although the frontmost application is the same.
    sim.ax().setAPIDisabled(true);
    EXPECT_FALSE(AXPermission::canControlWindows());
}

TEST_F(AXPermissionTest, WithThisProgramInFrontItUsesTheTrackedApplication) {
    sim.addApp(self());
    sim.addApp(100);
    // This program is already in front when the tracker starts, so the tracker has no other
    // application to seed itself with.
    sim.workspace().setFrontmost(self());
    FrontmostTracker::shared().start();
    EXPECT_FALSE(AXPermission::canControlWindows());  // nothing seen since launch

    // The tracker is running by now and notes 100 as it comes forward; the return to this program
    // must not overwrite that.
    sim.workspace().activate(100);
    sim.workspace().activate(self());
    EXPECT_TRUE(AXPermission::canControlWindows());

    // The tracked id alone is not enough: the application behind it must still answer.
    sim.ax().quit(100);
    EXPECT_FALSE(AXPermission::canControlWindows());
}

TEST_F(AXPermissionTest, OpenSystemSettingsPrefersTheDesktopsOwnPage) {
    sim.resources().resourceDir = KESTRO_RESOURCES_DIR;
    sim.workspace().setWindowControlSettingsURL("help:window-control");
    AXPermission::openSystemSettings();
    EXPECT_EQ(sim.workspace().openedURLs(), std::vector<std::string>{"help:window-control"});
}

// Without a page of the desktop's own, Kestro's help page in the interface language opens.
TEST_F(AXPermissionTest, OpenSystemSettingsOpensTheShippedHelpPageOfTheInterfaceLanguage) {
    sim.resources().resourceDir = KESTRO_RESOURCES_DIR;
    sim.workspace().setWindowControlSettingsURL(std::nullopt);
    // A language chosen in the settings wins over the desktop's list. With the system choice, the
    // first desktop language that Kestro has is taken: pt is passed over for ja, and pt alone ends
    // at en. The region and encoding in ru_RU.UTF-8 are ignored.
    const struct {
        AppLanguage chosen;
        std::vector<std::string> desktop;
        std::string folder;
    } cases[] = {
        {AppLanguage::system, {"en"}, "en"},       {AppLanguage::system, {"ru_RU.UTF-8"}, "ru"},
        {AppLanguage::system, {"pt", "ja"}, "ja"}, {AppLanguage::system, {"pt"}, "en"},
        {AppLanguage::german, {"fr"}, "de"},       {AppLanguage::spanish, {"en"}, "es"},
        {AppLanguage::french, {"en"}, "fr"},       {AppLanguage::simplifiedChinese, {}, "zh-Hans"},
        {AppLanguage::english, {"de"}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        sim.resources().languages = c.desktop;
        L10n::setLanguage(c.chosen);
        AXPermission::openSystemSettings();
        EXPECT_EQ(sim.workspace().openedURLs().back(),
                  HelpPage::fileURL(std::string(KESTRO_RESOURCES_DIR) + "/help/" + c.folder +
                                    "/window-control.html"));
    }
}

TEST_F(AXPermissionTest, HelpPageFallsBackToEnglishAndOpensNothingWhenNoneIsInstalled) {
    const fs::path root = freshTempPath("kestro-help-");
    // These folders make en, de and fr interface languages of this temporary installation, so
    // French can be chosen while it has no help page.
    for (const char* lang : {"en", "de", "fr"})
        fs::create_directories(root / "Kestro_Kestro.bundle" / (std::string(lang) + ".lproj"));
    sim.resources().resourceDir = root.string();
    sim.workspace().setWindowControlSettingsURL(std::nullopt);

    L10n::setLanguage(AppLanguage::french);
    AXPermission::openSystemSettings();
    EXPECT_TRUE(sim.workspace().openedURLs().empty()) << "no page at all: nothing to open";

    // Pages now exist for en and de but not fr, so French falls back to the English page while
    // German gets its own.
    for (const char* lang : {"en", "de"}) {
        fs::create_directories(root / "help" / lang);
        std::ofstream(root / "help" / lang / "window-control.html") << "<html></html>";
    }
    for (auto [chosen, folder] :
         {std::pair{AppLanguage::french, "en"}, std::pair{AppLanguage::german, "de"}}) {
        L10n::setLanguage(chosen);
        AXPermission::openSystemSettings();
        EXPECT_EQ(sim.workspace().openedURLs().back(),
                  HelpPage::fileURL((root / "help" / folder / "window-control.html").string()));
    }
    fs::remove_all(root);
}

// A restart must never leave no instance: this one ends only once the new one answers.
TEST_F(AXPermissionTest, RelaunchEndsOnlyOnceTheNewInstanceAnswersElseTakesTheInstanceBack) {
    struct Case {
        const char* name;
        bool started;
        std::optional<double> answersAfter;  // when the new instance answers, if ever
        bool lockTakenAnyway;                // it holds the instance when this one asks back
        bool ends;
    };
    for (const auto& c : std::vector<Case>{
             {"answersAtOnce", true, 0.0, false, true},
             {"answersLater", true, 1.3, false, true},
             {"neverAnswers", true, std::nullopt, false, false},
             {"holdsTheLockButNeverAnswers", true, std::nullopt, true, true},
             {"couldNotStart", false, std::nullopt, false, false},
         }) {
        SCOPED_TRACE(c.name);
        // Each case gets its own platform, made while the fixture's one still exists;
        // relaunchApp() acts on this newer one, so counts and clock start from zero.
        SimPlatform fresh;
        auto& process = fresh.process();
        process.launchResult = c.started;
        // An empty optional does not equal 0.0, so only the case that answers at once starts with
        // the other instance running.
        process.runsElsewhere = c.answersAfter == 0.0;
        // Taking the instance back fails exactly when the new process holds it without answering;
        // then this one has to end, as the other already owns the lock.
        process.takeBackResult = !c.lockTakenAnyway;
        AXPermission::relaunchApp();
        ASSERT_EQ(process.launches.size(), 1u);
        EXPECT_EQ(process.handOverBeforeLaunch, std::vector<size_t>{0});
        EXPECT_EQ(process.launches[0].executable, process.executable);
        EXPECT_TRUE(process.launches[0].arguments.empty());
        // For 1.3 the clock stops at 1.25 with nothing ended, then the new instance begins to
        // answer, and by 1.35 this one must have noticed. The wait is therefore a repeated check
        // with a step of at most 0.1 s.
        if (c.answersAfter && *c.answersAfter > 0) {
            fresh.advance(*c.answersAfter - 0.05);
            EXPECT_EQ(process.terminateCount, 0);
            process.runsElsewhere = true;
            fresh.advance(0.1);
        } else if (!c.answersAfter) {
            // The two steps reach 4.85 and 5.15 s, so the deadline must fall between them. A
            // launch that failed outright does not wait for it: its one take-back has already
            // happened at 4.85.
            fresh.advance(4.85);
            EXPECT_EQ(process.terminateCount, 0) << "gave up before the deadline";
            EXPECT_EQ(process.takeBackCount, c.started ? 0 : 1);
            fresh.advance(0.3);
        }
        EXPECT_EQ(process.terminateCount, c.ends ? 1 : 0);
        EXPECT_EQ(process.takeBackCount, c.answersAfter ? 0 : 1);
        // Ten more seconds would expose a check or deadline still pending after the outcome was
        // settled.
        fresh.advance(10);
        EXPECT_LE(process.terminateCount, 1) << "ends once";
    }
}

}  // namespace
}  // namespace kestro
