/*
 * Checks how a text is looked up: a stored language comes first, then the desktop's languages,
 * then English, and at last the key itself is shown. The fixture writes small string tables to a
 * temporary folder and points a simulated platform at it. L10n and LanguageManager are reached
 * without naming a platform and follow the one built last, so a test that constructs another one
 * starts with new state. The last test checks the exact raw values under which languages are
 * stored.
 */
#include "settings/L10n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppLanguage.h"
#include "settings/LanguageManager.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A simulated desktop whose program directory is a fresh temporary folder.
class L10nTest : public ::testing::Test {
protected:
    // The program directory exists but holds no bundle, and the desktop names no language, so each
    // test adds just the folders and preferences it needs.
    void SetUp() override {
        root_ = freshTempPath("kestro-l10n-");
        fs::create_directories(root_ / "bin");
        sim_.resources().bundleDir = (root_ / "bin").string();
        sim_.resources().languages = {};
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes <bundle>/<lang>.lproj/Localizable.strings with a "greeting" in that language.
    void addLanguage(const fs::path& lprojRoot, const std::string& lang,
                     const std::string& extra = "") {
        fs::create_directories(lprojRoot / (lang + ".lproj"));
        // The unnamed stream closes at the end of the statement, so the file is complete before a
        // lookup reads it. `extra` comes after the greeting, and a second "greeting" in it
        // replaces the first, as the later entry wins.
        std::ofstream(lprojRoot / (lang + ".lproj") / "Localizable.strings")
            << "\"greeting\" = \"hello-" << lang << "\";\n"
            << extra;
    }
    fs::path besideExecutable() const { return root_ / "bin" / "Kestro_Kestro.bundle"; }

    fs::path root_;
    // A new fixture is built for each test, so stored defaults, the bundle already found and the
    // revision count do not carry over.
    SimPlatform sim_;
};

TEST_F(L10nTest, WithoutAChoiceFollowsTheDesktopLanguages) {
    for (auto lang : {"en", "de", "zh-Hans", "ja"}) addLanguage(besideExecutable(), lang);
    // The first desktop language that has a folder wins: {"fr", "de"} gives German, as there is no
    // French folder. Region, encoding and modifier are dropped, so "de_AT.UTF-8@euro" is German,
    // and "zh_CN" counts as simplified Chinese. With no match, or an empty list, English is used.
    struct Case {
        std::vector<std::string> desktop;
        std::string expected;
    } cases[] = {
        {{"fr", "de"}, "hello-de"},
        {{"de-DE"}, "hello-de"},
        {{"de_AT.UTF-8@euro"}, "hello-de"},
        {{"zh-Hans-CN"}, "hello-zh-Hans"},
        {{"zh_CN"}, "hello-zh-Hans"},
        {{"zh-TW", "ja"}, "hello-ja"},  // traditional script is no match for simplified
        {{"pt-BR"}, "hello-en"},
        {{"C"}, "hello-en"},
        {{}, "hello-en"},
    };
    EXPECT_EQ(L10n::currentLanguage(), AppLanguage::system);
    for (const auto& c : cases) {
        // front() may not be called on an empty vector, and the last row has no languages.
        SCOPED_TRACE(c.desktop.empty() ? "none" : c.desktop.front());
        // The list changes without a call to setLanguage, so a lookup that kept the language of
        // the row before would fail here.
        sim_.resources().languages = c.desktop;
        EXPECT_EQ(L10n::text("greeting"), c.expected);
    }
}

TEST_F(L10nTest, StoredChoiceWinsOverTheDesktopAndFallsBackWithoutAFolder) {
    for (auto lang : {"en", "de", "ja"}) addLanguage(besideExecutable(), lang);
    // Japanese rather than English, so that falling back to the desktop's languages can be told
    // from falling back to English.
    sim_.resources().languages = {"ja"};

    sim_.userDefaults().values["appLanguage"] = std::string("de");
    EXPECT_EQ(L10n::currentLanguage(), AppLanguage::german);
    EXPECT_EQ(L10n::text("greeting"), "hello-de");

    // A valid choice without a folder is still reported as the choice; only the text comes from
    // the desktop's language.
    sim_.userDefaults().values["appLanguage"] = std::string("zh-Hans");
    EXPECT_EQ(L10n::currentLanguage(), AppLanguage::simplifiedChinese);
    EXPECT_EQ(L10n::text("greeting"), "hello-ja");

    // An unknown name, a name in the wrong case and a value that is not a string are all read as
    // no choice.
    for (DefaultsValue unknown : {DefaultsValue(std::string("klingon")),
                                  DefaultsValue(std::string("DE")), DefaultsValue(true)}) {
        sim_.userDefaults().values["appLanguage"] = unknown;
        EXPECT_EQ(L10n::currentLanguage(), AppLanguage::system);
        EXPECT_EQ(L10n::text("greeting"), "hello-ja");
    }
}

TEST_F(L10nTest, SetLanguageStoresTheChoiceAndAnnouncesEveryCall) {
    addLanguage(besideExecutable(), "en");
    addLanguage(besideExecutable(), "fr");
    int posts = 0;
    // The count is checked right after the calls, so the notification must be posted before
    // setLanguage returns.
    sim_.notificationCenter().addObserver("kestro.languageDidChange", [&] { ++posts; });

    L10n::setLanguage(AppLanguage::french);
    EXPECT_EQ(sim_.userDefaults().string("appLanguage"), "fr");
    EXPECT_EQ(L10n::text("greeting"), "hello-fr");
    // Choosing the language already in force is announced too, which brings the count to two after
    // two equal calls.
    L10n::setLanguage(AppLanguage::french);
    EXPECT_EQ(posts, 2);

    L10n::setLanguage(AppLanguage::english);
    EXPECT_EQ(sim_.userDefaults().string("appLanguage"), "en");
    EXPECT_EQ(L10n::text("greeting"), "hello-en");

    // Following the desktop is stored by removing the key, not by writing a value. The removal
    // still counts as a write of that key, and as the fourth announcement.
    L10n::setLanguage(AppLanguage::system);
    EXPECT_FALSE(sim_.userDefaults().values.contains("appLanguage"));
    EXPECT_EQ(sim_.userDefaults().writtenKeys.back(), "appLanguage");
    EXPECT_EQ(posts, 4);
}

TEST_F(L10nTest, MissingTextsShowTheKey) {
    addLanguage(besideExecutable(), "de");  // no English to fall back to
    // The desktop names no language here, so English is tried, found missing, and the key is
    // returned.
    EXPECT_EQ(L10n::text("greeting"), "greeting");
    sim_.resources().languages = {"de"};
    EXPECT_EQ(L10n::text("greeting"), "hello-de");
    EXPECT_EQ(L10n::text("settings.title"), "settings.title");
    // The key takes the place of the format, and as it has no placeholder the argument goes
    // unused.
    EXPECT_EQ(L10n::format("settings.title", {"x"}), "settings.title");

    // This platform is now the current one, and its program directory does not exist. A lookup
    // without any bundle must still return the key.
    SimPlatform noBundle;
    noBundle.resources().bundleDir = (root_ / "empty").string();
    EXPECT_EQ(L10n::text("settings.title"), "settings.title");
}

TEST_F(L10nTest, FormatsTheLookedUpText) {
    addLanguage(besideExecutable(), "en", "\"app.version\" = \"Version %@ (%d)\";\n");
    EXPECT_EQ(L10n::format("app.version", {"0.2", int64_t{7}}), "Version 0.2 (7)");
    // Placeholders without an argument become empty text, which leaves two spaces before the
    // brackets.
    EXPECT_EQ(L10n::format("app.version", {}), "Version  ()");
}

TEST_F(L10nTest, FindsTheBundleInItsCandidatePlacesOncePerPlatform) {
    // Inside an application bundle, with the language folders under Contents/Resources.
    fs::path appBundle = root_ / "bin" / "Contents" / "Resources" / "Kestro_Kestro.bundle";
    // The same bundle has language folders at two depths. The inner ones must win, or the text
    // added on the next line would show up.
    addLanguage(appBundle / "Contents" / "Resources", "en");
    addLanguage(appBundle, "en", "\"greeting\" = \"top level is not used\";");
    EXPECT_EQ(L10n::text("greeting"), "hello-en");

    // A bundle appearing in a better place later is not picked up by the same platform...
    fs::path installed = root_ / "share";
    addLanguage(installed / "Kestro_Kestro.bundle", "en", "\"greeting\" = \"installed\";");
    // The platform has already searched, so changing its resource directory now has no effect on
    // lookups.
    sim_.resources().resourceDir = installed.string();
    EXPECT_EQ(L10n::text("greeting"), "hello-en");

    // ...but a fresh one searches again, installed resources first.
    SimPlatform fresh;
    // Both directories hold a bundle this time, so the result shows which one is tried first.
    fresh.resources().bundleDir = (root_ / "bin").string();
    fresh.resources().resourceDir = installed.string();
    EXPECT_EQ(L10n::text("greeting"), "installed");
}

TEST_F(L10nTest, LanguageManagerAnnouncesEveryWrite) {
    // This reference belongs to the fixture's platform; after another platform is built, shared()
    // has to be called again to reach the new manager.
    auto& manager = LanguageManager::shared();
    EXPECT_EQ(manager.revision(), 0);
    std::vector<int64_t> seen;
    auto token = manager.addObserver([&](int64_t r) { seen.push_back(r); });
    manager.increment();
    manager.setRevision(1);
    manager.increment();
    manager.removeObserver(token);
    manager.increment();
    // Setting the revision to 1 when it is already 1 is announced as well, hence the repeated 1.
    // The last increment comes after the observer was removed, so 3 is reached but not seen.
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 1, 2}));
    EXPECT_EQ(manager.revision(), 3);

    SimPlatform fresh;
    EXPECT_EQ(LanguageManager::shared().revision(), 0);
}

TEST(AppLanguageTest, RawValuesRoundTripExactly) {
    const std::pair<AppLanguage, const char*> table[] = {
        {AppLanguage::system, ""},
        {AppLanguage::english, "en"},
        {AppLanguage::simplifiedChinese, "zh-Hans"},
        {AppLanguage::german, "de"},
        {AppLanguage::french, "fr"},
        {AppLanguage::russian, "ru"},
        {AppLanguage::japanese, "ja"},
        {AppLanguage::spanish, "es"},
    };
    // The loop indexes both lists by the same k, so their lengths must agree before it starts. The
    // order of allCases is checked along with the values.
    ASSERT_EQ(AppLanguages::allCases.size(), std::size(table));
    for (size_t k = 0; k < std::size(table); ++k) {
        EXPECT_EQ(AppLanguages::allCases[k], table[k].first);
        EXPECT_EQ(AppLanguages::rawValue(table[k].first), table[k].second);
        EXPECT_EQ(AppLanguages::fromRawValue(table[k].second), table[k].first);
    }
    // Stored values must match to the letter. The leniency shown to desktop locales does not apply
    // here, so "en-US" is refused.
    for (auto raw : {"DE", "de ", "zh-hans", "zh", "english", "en-US"})
        EXPECT_EQ(AppLanguages::fromRawValue(raw), std::nullopt) << raw;
}

}  // namespace
}  // namespace kestro
