// The shipped string tables: every language has every key, with the same placeholders.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"
#include "settings/L10n.h"
#include "settings/StringsTable.h"

namespace kestro {
namespace {

const std::string kBundle = std::string(KESTRO_RESOURCES_DIR) + "/Kestro_Kestro.bundle";
// Names of the language folders. English is among them, so its own keys are checked against the
// list too.
const char* const kLanguages[] = {"en", "zh-Hans", "de", "fr", "ru", "ja", "es"};

// The complete list of keys. A new text must be added here, to the table of each language in
// kLanguages, and to the count checked below.
const std::set<std::string> kKeys = {
    "about.body",
    "about.title",
    "alert.ok",
    "app.name",
    "app.tagline",
    "app.version",
    "help.body",
    "help.title",
    "key.alt",
    "key.backspace",
    "key.ctrl",
    "key.delete",
    "key.down",
    "key.end",
    "key.escape",
    "key.home",
    "key.insert",
    "key.left",
    "key.none",
    "key.pageDown",
    "key.pageUp",
    "key.print",
    "key.return",
    "key.right",
    "key.shift",
    "key.space",
    "key.super",
    "key.tab",
    "key.up",
    "settings.resetShortcuts",
    "settings.permissionNeededLogin",
    "settings.permissionDetailKWinScript",
    "settings.permissionHintKWinScript",
    "settings.permissionDetailExtensionLogin",
    "settings.permissionHintExtensionLogin",
    "settings.permissionDetailExtensionOff",
    "settings.permissionHintExtensionOff",
    "settings.permissionDetailExtensionMissing",
    "settings.permissionHintExtensionMissing",
    "settings.permissionDetailNameTaken",
    "settings.permissionHintNameTaken",
    "settings.shortcutRecording",
    "settings.shortcutDesktop",
    "settings.shortcutDesktopHelp",
    "settings.shortcutEditHint",
    "settings.alternativesOffer",
    "settings.alternativesAccept",
    "settings.alternativesDecline",
    "language.system",
    "launchAtLogin.entryNotRemoved",
    "launchAtLogin.entryNotWritten",
    "launchAtLogin.folderNotCreated",
    "launchAtLogin.programUnknown",
    "launchAtLogin.unsupported",
    "layout.left",
    "layout.right",
    "layout.top",
    "layout.bottom",
    "layout.topLeft",
    "layout.topRight",
    "layout.bottomLeft",
    "layout.bottomRight",
    "layout.maximize",
    "layout.center",
    "layout.leftThird",
    "layout.centerThird",
    "layout.rightThird",
    "layout.leftTwoThirds",
    "layout.rightTwoThirds",
    "menu.about",
    "menu.help",
    "menu.ignoreApp",
    "menu.ignoreAppGeneric",
    "menu.needsPermission",
    "menu.nextDisplay",
    "menu.openAccessibility",
    "menu.preferences",
    "menu.previousDisplay",
    "menu.quit",
    "menu.restore",
    "menu.unignoreApp",
    "notification.noWindowManager",
    "settings.grant",
    "settings.language",
    "settings.launchAtLoginFailed",
    "settings.dragsLeftToDesktop",
    "settings.openSettings",
    "settings.permissionGranted",
    "settings.permissionGrantedDetail",
    "settings.permissionNeeded",
    "settings.permissionNeededDetail",
    "settings.permissionRestartHint",
    "settings.restart",
    "settings.saveFailed",
    "settings.shortcutTaken",
    "settings.shortcutTakenHelp",
    "settings.shortcutsTitle",
    "settings.title",
    "settings.windowTitle",
    "settings.toggleDragSnap",
    "settings.toggleHotkeys",
    "settings.toggleLaunchAtLogin",
    "settings.togglePreview",
};

// The placeholders of a format as (argument number, "text" or "number"), in argument order, so
// that a translation may reorder positional placeholders but not change what they take.
std::vector<std::string> placeholders(const std::string& format) {
    std::vector<std::string> found;
    // Numbers the placeholders that give no position of their own, in the order in which they
    // appear.
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t k = i + 1;
        // "%%" prints a percent sign and takes no argument. Moving i to the second sign keeps it
        // from being read as the start of a placeholder.
        if (k < format.size() && format[k] == '%') {
            i = k;
            continue;
        }
        size_t position = 0;
        // The cast matters because the tables hold bytes outside ASCII, and isdigit must not be
        // given a negative value.
        while (k < format.size() && isdigit(static_cast<unsigned char>(format[k])))
            position = position * 10 + static_cast<size_t>(format[k++] - '0');
        // Digits are a position only when a dollar sign follows: "%2$@" takes argument 2. In "%5d"
        // they are a width, so the number is dropped and the placeholder is counted in sequence.
        if (k < format.size() && format[k] == '$')
            ++k;
        else
            position = 0;
        // Flags, width, precision and length do not change the kind of argument, so "%lld" and
        // "%d" both count as a number.
        while (k < format.size() &&
               std::string("-+ 0#.123456789hlqLzjt").find(format[k]) != std::string::npos)
            ++k;
        // A format that ends within a placeholder gets '?' here, so "50%" yields "1:odd %?" rather
        // than a read past the end.
        char c = k < format.size() ? format[k] : '?';
        std::string kind = (c == '@' || c == 's')               ? "text"
                           : (c == 'd' || c == 'i' || c == 'u') ? "number"
                                                                : std::string("odd %") + c;
        // "%@ (%d)" gives "1:text" and "2:number". A translation with "%2$d %1$@" finds the same
        // two in the other order, and sorting makes the lists equal.
        found.push_back(std::to_string(position ? position : ++next) + ":" + kind);
        i = k;
    }
    // Sorted as text, which would put 10 before 2, but both sides of a comparison are sorted
    // alike.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(LocalizableStringsTest, EveryLanguageHasEveryKeyWithTheSamePlaceholders) {
    // A set drops repeated entries silently, so the count catches a key that was listed twice or
    // lost by accident.
    ASSERT_EQ(kKeys.size(), 103u);
    // The English table is the reference for placeholders, so nothing can be compared without it.
    auto english = StringsTable::load(kBundle + "/en.lproj/Localizable.strings");
    ASSERT_TRUE(english);
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        auto table = StringsTable::load(kBundle + "/" + lang + ".lproj/Localizable.strings");
        ASSERT_TRUE(table);
        EXPECT_EQ(table->skippedEntries(), 0u);
        std::set<std::string> keys;
        for (const auto& [key, value] : table->entries()) {
            keys.insert(key);
            EXPECT_FALSE(value.empty()) << key;
            // A key that English lacks is passed over here and caught by the comparison of key
            // sets below.
            if (auto source = english->value(key)) {
                EXPECT_EQ(placeholders(value), placeholders(*source)) << key;
            }
        }
        // Equality works both ways: a missing translation fails, and so does a leftover key that
        // is no longer listed.
        EXPECT_EQ(keys, kKeys);
        EXPECT_EQ(table->value("app.name"), "Kestro");
    }
    // The loop only compares with English, so a placeholder lost in all languages at once would go
    // unnoticed. These formats are therefore checked for exactly one text argument.
    for (auto key : {"app.version", "menu.ignoreApp", "menu.unignoreApp",
                     "settings.launchAtLoginFailed", "settings.shortcutDesktop"})
        EXPECT_EQ(placeholders(*english->value(key)), std::vector<std::string>{"1:text"}) << key;
}

TEST(LocalizableStringsTest, TheInstalledBundleAnswersLookups) {
    SimPlatform sim;
    sim.resources().resourceDir = KESTRO_RESOURCES_DIR;
    // The region is dropped to find the Russian table, and no choice is stored, so the desktop's
    // language decides.
    sim.resources().languages = {"ru-RU"};
    EXPECT_EQ(L10n::text("menu.help"), "Справка");
    L10n::setLanguage(AppLanguage::german);
    // The German text puts the name first, so the argument must land where the translation has its
    // placeholder.
    EXPECT_EQ(L10n::format("menu.ignoreApp", {"Dateien"}), "Dateien ignorieren");
    // Gives up the stored choice, after which the desktop's Russian applies again.
    L10n::setLanguage(AppLanguage::system);
    EXPECT_EQ(L10n::text("settings.title"), "Настройки");
}

}  // namespace
}  // namespace kestro
