/*
 * Checks the switch that starts the program at login. A call reaches the simulated login service
 * at once, while its completion waits until the test advances the simulated time, so a test can
 * look at the state in between or change the language. A completion carries nothing on success and
 * a text for the user on failure. Texts made from the string tables use the language in force when
 * the completion runs.
 */
#include "settings/LaunchAtLogin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"
#include "settings/AppLanguage.h"
#include "settings/L10n.h"

namespace kestro {
namespace {

using Results = std::vector<std::optional<std::string>>;

class LaunchAtLoginTest : public ::testing::Test {
protected:
    // The shipped tables are used, so the sentences expected below are the ones users get.
    void SetUp() override { sim.resources().resourceDir = KESTRO_RESOURCES_DIR; }

    // Calls `set` and records every completion.
    void set(bool enabled) {
        // Completions are collected in order, so their number shows how often they ran and an
        // empty optional stands for success.
        LaunchAtLogin::set(
            enabled, [this](const std::optional<std::string>& error) { results.push_back(error); });
    }

    SimPlatform sim;
    // Refers into `sim`, which must stay declared above it because members are initialised in the
    // order of their declaration.
    SimLoginItems& items = sim.loginItems();
    Results results;
};

TEST_F(LaunchAtLoginTest, CallsThePlatformAtOnceAndCompletesLaterExactlyOnce) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        results.clear();
        set(enabled);
        EXPECT_EQ(items.enabled, enabled);  // the platform call is made inside `set`
        EXPECT_TRUE(results.empty());       // the completion is not
        // Advancing by zero runs the waiting completion without moving the time on.
        sim.advance(0);
        EXPECT_EQ(results, Results{std::nullopt});
        // Gives a second completion, which would be an error, the chance to arrive.
        sim.advance(10);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(LaunchAtLogin::isEnabled(), enabled);
    }
    EXPECT_EQ(items.registerCount, 1);
    EXPECT_EQ(items.unregisterCount, 1);
}

TEST_F(LaunchAtLoginTest, HandsOnThePlatformsTextOnFailureWithoutCheckingTheStateFirst) {
    items.enabled = true;
    // A plain string is handed on word for word, unlike the structured errors in the last test.
    items.failure = "cannot remove the entry: Permission denied";
    set(false);
    set(true);  // no status check first: asked again as it is
    // Both calls are still waiting here, and one advance completes them in turn.
    sim.advance(0);
    EXPECT_EQ(results, (Results{"cannot remove the entry: Permission denied",
                                "cannot remove the entry: Permission denied"}));
    // Failed attempts are counted as well, and they leave the entry as it was, which is enabled.
    EXPECT_EQ(items.unregisterCount, 1);
    EXPECT_EQ(items.registerCount, 1);
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
}

TEST_F(LaunchAtLoginTest, WithoutLoginItemsItCompletesWithTheUnsupportedTextInTheLanguageThen) {
    items.isSupported = false;
    items.enabled = true;  // whatever it claims, an unsupported service is off
    EXPECT_FALSE(LaunchAtLogin::isEnabled());

    set(true);
    // Changed between the call and its completion, so a text looked up too early would not be
    // German.
    L10n::setLanguage(AppLanguage::german);  // before the completion runs
    sim.advance(0);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(*results[0], "Der Start bei der Anmeldung ist auf diesem Desktop nicht verfügbar.");
    // An unsupported service must not be called at all, whichever way the switch is turned.
    EXPECT_EQ(items.registerCount + items.unregisterCount, 0);
}

// The desktop's failure reaches the user as a sentence in the interface language, with the
// file or folder and the system's own reason in it, whatever the language was when it failed.
TEST_F(LaunchAtLoginTest, FailuresAreToldInTheInterfaceLanguage) {
    using Kind = LoginItemError::Kind;
    // An error has a kind, a path and the system's reason. The reason is kept as the system gave
    // it, so it stays English inside the German sentence. When the program is unknown, path and
    // reason are empty and the sentence does without them.
    const struct {
        LoginItemError error;
        const char* english;
        const char* german;
    } cases[] = {
        {{Kind::entryNotWritten, "/home/u/.config/autostart/kestro.desktop",
          "Read-only file system"},
         "Cannot write /home/u/.config/autostart/kestro.desktop: Read-only file system",
         "/home/u/.config/autostart/kestro.desktop kann nicht geschrieben werden: Read-only file "
         "system"},
        {{Kind::entryNotRemoved, "/a/kestro.desktop", "Permission denied"},
         "Cannot remove /a/kestro.desktop: Permission denied",
         "/a/kestro.desktop kann nicht entfernt werden: Permission denied"},
        {{Kind::folderNotCreated, "/a/autostart", "Not a directory"},
         "Cannot create the folder /a/autostart: Not a directory",
         "Der Ordner /a/autostart kann nicht angelegt werden: Not a directory"},
        {{Kind::programUnknown, "", ""},
         "Kestro cannot tell where its program is on disk, so nothing could start it.",
         "Kestro kann nicht feststellen, wo sein Programm liegt, also könnte es nichts starten."},
    };
    for (const auto& c : cases) {
        for (const auto language : {AppLanguage::english, AppLanguage::german}) {
            items.failure = c.error;
            results.clear();
            set(true);
            // The language left over from the pass before is in force during the call above. From
            // the second row on, the English pass starts under German, so a sentence built before
            // the completion would be in the wrong language.
            L10n::setLanguage(language);
            sim.advance(0);
            ASSERT_EQ(results.size(), 1u);
            ASSERT_TRUE(results[0]);
            EXPECT_EQ(*results[0], language == AppLanguage::english ? c.english : c.german);
        }
    }
}

}  // namespace
}  // namespace kestro
