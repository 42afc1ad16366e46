/*
 * Checks how the settings are loaded, stored and announced. The shared settings object loads
 * afresh for each new simulated platform, so stored values must be put in place before the first
 * call to shared(). A change is announced, delivered to its observers and written out with the
 * other persisted settings, or rolled back if the write fails. Launch at login stands apart: it
 * follows the desktop's login items and is not stored.
 */
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

using Strings = std::vector<std::string>;

TEST(AppSettingsTest, FirstRunUsesDefaultsAndWritesNothing) {
    SimPlatform sim;
    auto& s = AppSettings::shared();
    EXPECT_TRUE(s.hotKeysEnabled());
    EXPECT_TRUE(s.dragSnapEnabled());
    EXPECT_TRUE(s.showPreview());
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_TRUE(s.ignoredBundleIDs().empty());
    // Reading the defaults must not save them; the store stays untouched until a setting changes.
    EXPECT_EQ(sim.userDefaults().writeCount(), 0u);
}

// Only a real boolean false turns the flag off. The text false and the integer 0 are of the wrong
// type, so the default of true stays. The same stored value is used for the list, where none of
// the cases is a list and the result is empty.
TEST(AppSettingsTest, LoadsOnlyValuesOfTheRightType) {
    struct Case {
        const char* name;
        DefaultsValue stored;
        bool flag;
    };
    for (const auto& c : std::vector<Case>{{"false", false, false},
                                           {"true", true, true},
                                           {"string", std::string("false"), true},
                                           {"zero", int64_t{0}, true},
                                           {"unmodelled", std::monostate{}, true}}) {
        SCOPED_TRACE(c.name);
        SimPlatform sim;
        sim.userDefaults().values["dragSnapEnabled"] = c.stored;
        sim.userDefaults().values["ignoredBundleIDs"] = c.stored;
        EXPECT_EQ(AppSettings::shared().dragSnapEnabled(), c.flag);
        EXPECT_TRUE(AppSettings::shared().ignoredBundleIDs().empty());
    }
    SimPlatform sim;
    // These values are set before this platform's first shared() call. The hotkey setting is
    // absent from the store and keeps its default beside the two that load.
    sim.userDefaults().values["showPreview"] = false;
    sim.userDefaults().values["ignoredBundleIDs"] = Strings{"a", "b"};
    EXPECT_FALSE(AppSettings::shared().showPreview());
    EXPECT_TRUE(AppSettings::shared().hotKeysEnabled());
    EXPECT_EQ(AppSettings::shared().ignoredBundleIDs(), (Strings{"a", "b"}));
}

TEST(AppSettingsTest, LaunchAtLoginMirrorsTheDesktopsStateAtLaunchNotTheDefaults) {
    for (bool registered : {false, true}) {
        SimPlatform sim;
        sim.loginItems().enabled = registered;  // e.g. an autostart entry made outside Kestro
        // The store holds the opposite of the desktop's state, so a value read from it by mistake
        // would fail both rounds.
        sim.userDefaults().values["launchAtLogin"] = !registered;
        EXPECT_EQ(AppSettings::shared().launchAtLogin(), registered);
    }
    SimPlatform sim;
    sim.loginItems().enabled = true;
    // Without support for login items the setting reads false, even though the entry is marked as
    // enabled.
    sim.loginItems().isSupported = false;
    EXPECT_FALSE(AppSettings::shared().launchAtLogin());
}

TEST(AppSettingsTest, EveryChangeWritesAllFourPersistedKeys) {
    SimPlatform sim;
    // Starting from a value that differs from the default shows that the save writes what was
    // loaded, not the default, for settings the caller did not touch.
    sim.userDefaults().values["hotKeysEnabled"] = false;
    auto& s = AppSettings::shared();
    s.setShowPreview(false);
    EXPECT_EQ(sim.userDefaults().writtenKeys,
              (Strings{"hotKeysEnabled", "dragSnapEnabled", "showPreview", "ignoredBundleIDs"}));
    const auto& v = sim.userDefaults().values;
    EXPECT_EQ(v.at("hotKeysEnabled"), DefaultsValue(false));
    EXPECT_EQ(v.at("dragSnapEnabled"), DefaultsValue(true));
    EXPECT_EQ(v.at("showPreview"), DefaultsValue(false));
    EXPECT_EQ(v.at("ignoredBundleIDs"), DefaultsValue(Strings{}));

    s.setLaunchAtLogin(true);  // a mirror of the desktop's state, never stored
    // Still four writes: setting launch at login does not even trigger a save of the other keys.
    EXPECT_EQ(sim.userDefaults().writeCount(), 4u);
    EXPECT_FALSE(v.contains("launchAtLogin"));
}

TEST(AppSettingsTest, ToggleIgnoreAppendsOrRemovesTheFirstOccurrence) {
    SimPlatform sim;
    sim.userDefaults().values["ignoredBundleIDs"] = Strings{"x", "dup", "y", "dup"};
    auto& s = AppSettings::shared();
    s.toggleIgnore("new");
    EXPECT_EQ(s.ignoredBundleIDs(), (Strings{"x", "dup", "y", "dup", "new"}));
    s.toggleIgnore("new");
    EXPECT_EQ(s.ignoredBundleIDs(), (Strings{"x", "dup", "y", "dup"}));
    // With x, dup, y, dup, the first dup goes and the last one stays, so an identifier stored
    // twice is still ignored after one toggle.
    s.toggleIgnore("dup");
    EXPECT_EQ(s.ignoredBundleIDs(), (Strings{"x", "y", "dup"}));
    // X does not match the stored x, so it is appended as a new entry instead of removing the old
    // one.
    s.toggleIgnore("X");  // case-sensitive
    EXPECT_EQ(s.ignoredBundleIDs().back(), "X");
    EXPECT_EQ(sim.userDefaults().values.at("ignoredBundleIDs"),
              DefaultsValue(Strings{"x", "y", "dup", "X"}));
}

TEST(AppSettingsTest, ObserversSeeWillChangeBeforeTheValueAndStreamsStartWithTheCurrentValue) {
    SimPlatform sim;
    auto& s = AppSettings::shared();
    std::vector<std::string> events;
    // This callback gets no value and no call on subscribing. It reads the setting itself, so it
    // shows the old value while the change is being announced.
    auto will = s.observeWillChange(
        [&] { events.push_back(std::string("will:") + (s.hotKeysEnabled() ? "on" : "off")); });
    // Subscribing delivers the current value at once, which is the value:on that opens the
    // expected list.
    auto stream = s.observeHotKeysEnabled(
        [&](bool v) { events.push_back(std::string("value:") + (v ? "on" : "off")); });
    int ignoredCalls = 0;
    auto ignored = s.observeIgnoredBundleIDs([&](const Strings&) { ++ignoredCalls; });

    s.setHotKeysEnabled(false);
    s.setHotKeysEnabled(false);  // an assignment is announced even when nothing changes
    s.toggleIgnore("a");         // one assignment, one delivery
    // The first assignment gives will:on, value:off, and the repeated one will:off, value:off. The
    // toggle adds just will:off, since the hotkey stream does not carry changes to the list.
    EXPECT_EQ(events,
              (Strings{"value:on", "will:on", "value:off", "will:off", "value:off", "will:off"}));
    EXPECT_EQ(ignoredCalls, 2);

    { auto moved = std::move(stream); }  // dropping the subscription ends the deliveries
    s.setHotKeysEnabled(true);
    // The announcement reads the old value, off. Had the dropped subscription still been alive,
    // value:on would have followed as the last event.
    EXPECT_EQ(events.back(), "will:off");
}

// A full disk, say: the change does not stay, observers see the stored value come back, and the
// save is reported as failed until one gets through.
TEST(AppSettingsTest, AChangeThatCannotBeSavedGoesBackToTheStoredValue) {
    SimPlatform sim;
    sim.userDefaults().values["hotKeysEnabled"] = false;
    sim.userDefaults().values["ignoredBundleIDs"] = Strings{"a"};
    auto& s = AppSettings::shared();
    Strings events;
    auto hotKeys = s.observeHotKeysEnabled(
        [&](bool v) { events.push_back(std::string("value:") + (v ? "on" : "off")); });
    // Subscribing here delivers nothing at first, unlike the value streams: the expected events
    // below start with the hotkey value alone.
    auto saved =
        s.observeSaved([&](bool stored) { events.push_back(stored ? "saved" : "not saved"); });
    int ignoredCalls = 0;
    auto ignored = s.observeIgnoredBundleIDs([&](const Strings&) { ++ignoredCalls; });

    sim.userDefaults().failWrites = true;
    s.setHotKeysEnabled(true);
    EXPECT_FALSE(s.hotKeysEnabled());
    // In order: the value on subscribing, the attempted change, the return to the stored value,
    // and then the failure report. Observers therefore hold the right value again by the time they
    // hear of the failure.
    EXPECT_EQ(events, (Strings{"value:off", "value:on", "value:off", "not saved"}));
    // The count includes the failed attempt; the save stops at the first key that is refused.
    EXPECT_EQ(sim.userDefaults().writeCount(), 1u);  // no use trying the others

    s.toggleIgnore("b");
    EXPECT_EQ(s.ignoredBundleIDs(), Strings{"a"});
    EXPECT_EQ(ignoredCalls, 3);  // the current value, the change, and the way back

    sim.userDefaults().failWrites = false;
    events.clear();
    // The rollback left the setting at false, so this is a real change again, and with writes
    // working it stays and is reported as saved.
    s.setHotKeysEnabled(true);
    EXPECT_TRUE(s.hotKeysEnabled());
    EXPECT_EQ(events, (Strings{"value:on", "saved"}));
    EXPECT_EQ(sim.userDefaults().values.at("hotKeysEnabled"), DefaultsValue(true));
}

}  // namespace
}  // namespace kestro
