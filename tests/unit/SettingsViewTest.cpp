/*
 * Opens the settings page on a simulated platform and checks what it shows, stores and announces.
 * A test sets up the simulated desktop, opens a page, acts through the page or behind its back
 * through the shared settings, and reads the page's description again. Nothing happens in real
 * time: the permission tick and the login item's answer arrive when a test advances or drains the
 * simulated clock. What the page reads at once must therefore be arranged before it is opened. A
 * counter in the fixture is raised by the page's change handler, so tests can tell one
 * announcement from none or several.
 */
#include "settings_window/SettingsView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/HotKeyManager.h"
#include "layout/WindowAction.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppSettings.h"
#include "settings/L10n.h"
#include "settings/LanguageManager.h"

namespace kestro {
namespace {

using Page = SettingsView;
using SwitchId = SettingsView::SwitchId;

// Pages are locals or temporaries of the test bodies, so they are destroyed before the simulated
// platform and the counter they use.
class SettingsViewTest : public ::testing::Test {
protected:
    // The platform member is fully built before this body runs, so its resources can be set here.
    // English is forced because some tests compare with literal English sentences.
    SettingsViewTest() {
        sim.resources().resourceDir = KESTRO_RESOURCES_DIR;
        L10n::setLanguage(AppLanguage::english);
    }

    // The handler is attached after construction, so anything announced while the page is being
    // built is not counted. It captures the fixture, which outlives the pages.
    std::unique_ptr<SettingsView> open() {
        auto page = std::make_unique<SettingsView>();
        page->setChangeHandler([this] { ++changes; });
        return page;
    }
    // Returns a copy, a snapshot that does not follow later changes: call it again after an
    // action. An unknown id records a failure without stopping the test and yields an empty
    // switch.
    static Page::Switch row(const SettingsView& page, SwitchId id) {
        for (const auto& s : page.switches().rows)
            if (s.id == id) return s;
        ADD_FAILURE() << "no switch";
        return {};
    }

    SimPlatform sim;
    int changes = 0;
};

// Both ways: the card changes at the first tick after the permission does, not before.
TEST_F(SettingsViewTest, PermissionCardFlipsWithinOneTick) {
    // Each pass opens its own page with its own timer, so the times below count from that opening.
    const struct {
        bool from;
        bool to;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // Must come before opening, because the page is expected to show this state at once,
        // without waiting for a tick.
        sim.ax().setTrusted(c.from);
        auto page = open();
        EXPECT_EQ(page->permissionCard().trusted, c.from);
        sim.advance(0.3);
        sim.ax().setTrusted(c.to);
        // 0.3 + 0.6 = 0.9 seconds since opening: the permission has changed already, but the page
        // must still hold the old answer and stay silent.
        sim.advance(0.6);
        EXPECT_EQ(page->trusted(), c.from);
        EXPECT_EQ(changes, 0);
        // Brings the total to 1.0 second, where the tick falls. The card flips and exactly one
        // change is announced.
        sim.advance(0.1);
        EXPECT_EQ(page->trusted(), c.to);
        EXPECT_EQ(changes, 1);

        const auto card = page->permissionCard();
        using A = SettingsView::PermissionAction;
        if (c.to) {
            EXPECT_EQ(card.symbol, "checkmark.circle.fill");
            EXPECT_EQ(card.symbolColor, SettingsView::ColorRole::green);
            EXPECT_EQ(card.title.string, L10n::text("settings.permissionGranted"));
            EXPECT_EQ(card.detail.string, L10n::text("settings.permissionGrantedDetail"));
            EXPECT_FALSE(card.hint);
            // The fatal form stops the test here on a wrong count, before a button that may not
            // exist is indexed.
            ASSERT_EQ(card.buttons.size(), 1u);
            EXPECT_EQ(card.buttons[0].title, L10n::text("settings.openSettings"));
            EXPECT_EQ(card.buttons[0].action, A::openSystemSettings);
        } else {
            EXPECT_EQ(card.symbol, "exclamationmark.triangle.fill");
            EXPECT_EQ(card.symbolColor, SettingsView::ColorRole::orange);
            EXPECT_EQ(card.title.string, L10n::text("settings.permissionNeeded"));
            EXPECT_EQ(card.detail.string, L10n::text("settings.permissionNeededDetail"));
            // The hint is optional and is dereferenced next, so a missing one has to end the test.
            ASSERT_TRUE(card.hint);
            EXPECT_EQ(card.hint->string, L10n::text("settings.permissionRestartHint"));
            ASSERT_EQ(card.buttons.size(), 2u);
            EXPECT_EQ(card.buttons[0].title, L10n::text("settings.grant"));
            EXPECT_EQ(card.buttons[0].action, A::openSystemSettings);
            EXPECT_EQ(card.buttons[1].title, L10n::text("settings.restart"));
            EXPECT_EQ(card.buttons[1].action, A::relaunchApp);
        }
        // The counter belongs to the fixture and survives the pass; without this the second case
        // would start at 1 and fail its check for silence.
        changes = 0;
    }
}

// Each reason the desktop gives gets its own words; a change of reason shows at the next tick.
TEST_F(SettingsViewTest, PermissionCardSaysWhatKeepsWindowControlAway) {
    using O = WindowControlObstacle;
    // Holds text keys, not texts; they are looked up when compared. Several obstacles share a
    // title, so the detail is what tells the cases apart, and it also names the case in a failure.
    const struct {
        O obstacle;
        const char* title;
        const char* detail;
        const char* hint;
        // A restart of Kestro helps only where Kestro itself can bring window control back.
        bool restart;
    } cases[] = {
        {O::noWindowManager, "settings.permissionNeeded", "settings.permissionNeededDetail",
         "settings.permissionRestartHint", true},
        {O::scriptNotLoaded, "settings.permissionNeeded", "settings.permissionDetailKWinScript",
         "settings.permissionHintKWinScript", true},
        {O::extensionNeedsLogin, "settings.permissionNeededLogin",
         "settings.permissionDetailExtensionLogin", "settings.permissionHintExtensionLogin", false},
        {O::extensionOff, "settings.permissionNeeded", "settings.permissionDetailExtensionOff",
         "settings.permissionHintExtensionOff", false},
        {O::extensionMissing, "settings.permissionNeeded",
         "settings.permissionDetailExtensionMissing", "settings.permissionHintExtensionMissing",
         false},
        {O::busNameTaken, "settings.permissionNeeded", "settings.permissionDetailNameTaken",
         "settings.permissionHintNameTaken", false},
    };
    sim.ax().setTrusted(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        sim.ax().setObstacle(c.obstacle);
        // The page is a temporary that dies at the end of this line; the card is a copy and stays
        // usable.
        const auto card = open()->permissionCard();
        EXPECT_EQ(card.title.string, L10n::text(c.title));
        EXPECT_EQ(card.detail.string, L10n::text(c.detail));
        ASSERT_TRUE(card.hint);
        EXPECT_EQ(card.hint->string, L10n::text(c.hint));
        // The button that opens the help is there in both forms; the restart button is the second
        // one.
        EXPECT_EQ(card.buttons.size(), c.restart ? 2u : 1u);
    }

    // Window control is missing before and after, and only the reason differs. A page that
    // compared nothing but the yes or no would miss this.
    sim.ax().setObstacle(O::extensionMissing);
    auto page = open();
    sim.ax().setObstacle(O::extensionOff);
    sim.advance(1.0);
    // The counter was never reset, so 1 also shows that the pages opened in the loop announced
    // nothing.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(page->permissionCard().detail.string,
              L10n::text("settings.permissionDetailExtensionOff"));
}

// The read that decides is the window manager's flag, else the probe of another window.
TEST_F(SettingsViewTest, ProbeOfAnotherWindowCountsAsPermission) {
    // With the flag off, a positive answer has to come from the active application set up below.
    sim.ax().setTrusted(false);
    sim.addApp(100, "org.example.editor");
    sim.workspace().activate(100);
    EXPECT_TRUE(open()->trusted());
}

TEST_F(SettingsViewTest, PermissionButtonsOpenTheHelpAndRelaunch) {
    auto page = open();
    // The simulated platform records opened addresses and launches, so the effect of a button is
    // counted there.
    page->press(SettingsView::PermissionAction::openSystemSettings);
    EXPECT_EQ(sim.workspace().openedURLs().size(), 1u);
    page->press(SettingsView::PermissionAction::relaunchApp);
    EXPECT_EQ(sim.process().launches.size(), 1u);
}

TEST_F(SettingsViewTest, SwitchesWriteTheSettingsAndFollowThem) {
    auto page = open();
    auto& settings = AppSettings::shared();
    // Checked twice: in the settings object, and in the stored defaults, which shows that the
    // value was written and not just held in memory.
    page->setSwitch(SwitchId::hotKeys, false);
    EXPECT_FALSE(settings.hotKeysEnabled());
    EXPECT_EQ(sim.userDefaults().boolean("hotKeysEnabled"), false);
    page->setSwitch(SwitchId::dragSnap, false);
    EXPECT_FALSE(settings.dragSnapEnabled());
    // Two switches set, two announcements: one for each, not one for the page's own action and
    // another for the setting's.
    EXPECT_EQ(changes, 2);

    // Changed behind the page's back. The page must hear of it, announce it and show the new value
    // without being opened again.
    settings.setHotKeysEnabled(true);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(row(*page, SwitchId::hotKeys).on);
}

// Without drag-to-snap there is nothing to preview: the switch is greyed out but keeps its value,
// and comes back unchanged.
TEST_F(SettingsViewTest, PreviewSwitchIsDisabledWithItsValueKeptWhileDragSnapIsOff) {
    // Both values are tried, as a switch that simply fell back to a fixed value would pass with
    // one of them.
    for (bool preview : {true, false}) {
        SCOPED_TRACE(preview);
        auto& settings = AppSettings::shared();
        settings.setDragSnapEnabled(true);
        settings.setShowPreview(preview);
        auto page = open();

        // Goes through the settings rather than the page, so the greying out must follow the
        // setting itself.
        settings.setDragSnapEnabled(false);
        auto s = row(*page, SwitchId::preview);
        EXPECT_FALSE(s.enabled);
        EXPECT_EQ(s.on, preview);
        // Asks for the opposite value while the switch is disabled. The request must be dropped,
        // not stored for later.
        page->setSwitch(SwitchId::preview, !preview);
        EXPECT_EQ(settings.showPreview(), preview);

        page->setSwitch(SwitchId::dragSnap, true);
        s = row(*page, SwitchId::preview);
        EXPECT_TRUE(s.enabled);
        EXPECT_EQ(s.on, preview);
        // The same request as before, now that the switch is enabled: this time it gets through,
        // so it was the disabled state that blocked it.
        page->setSwitch(SwitchId::preview, !preview);
        EXPECT_EQ(settings.showPreview(), !preview);
    }
}

TEST_F(SettingsViewTest, LaunchAtLoginShowsTheStoredValueUntilTheDesktopAnswers) {
    // In the refused cases the switch ends where it began: registered, asked to turn off and
    // refused, it still shows on.
    const struct {
        const char* name;
        bool registered;                     // the desktop's state before
        std::optional<std::string> failure;  // what the desktop answers
        bool request;
        bool shown;  // the switch afterwards
    } cases[] = {
        {"success on", false, std::nullopt, true, true},
        {"success off", true, std::nullopt, false, false},
        {"refused while registered", true, "read-only folder", false, true},
        {"refused while not registered", false, "read-only folder", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The desktop's state and the stored value are made to agree before the page opens, so a
        // difference seen later comes from the request alone.
        sim.loginItems().enabled = c.registered;
        sim.loginItems().failure = c.failure;
        AppSettings::shared().setLaunchAtLogin(c.registered);
        auto page = open();

        // The answer is still queued after this call. Until it is delivered the row keeps the
        // stored value and nothing is announced, whichever way the request will end.
        page->setSwitch(SwitchId::launchAtLogin, c.request);
        EXPECT_EQ(row(*page, SwitchId::launchAtLogin).on, c.registered);
        EXPECT_EQ(changes, 0);
        // Delivers the queued answer. One announcement covers both the new switch state and an
        // error, if there is one.
        sim.clock().runUntilIdle();

        EXPECT_EQ(row(*page, SwitchId::launchAtLogin).on, c.shown);
        EXPECT_EQ(AppSettings::shared().launchAtLogin(), c.shown);
        EXPECT_EQ(changes, 1);
        if (c.failure) {
            const std::string expected =
                L10n::format("settings.launchAtLoginFailed", {std::string("read-only folder")});
            ASSERT_TRUE(page->loginError());
            EXPECT_EQ(*page->loginError(), expected);
            ASSERT_TRUE(page->switches().loginError);
            EXPECT_EQ(page->switches().loginError->string, expected);
            // The expected text comes from the same formatting call as the page's, so a
            // translation that lost its placeholder would still match. Searching for the reason
            // catches that.
            EXPECT_NE(expected.find("read-only folder"), std::string::npos);

            // A later success removes the error.
            sim.loginItems().failure.reset();
            // Asks for the opposite of what is shown, so this is a real change: refused while
            // registered leaves the switch on, and the retry turns it off.
            page->setSwitch(SwitchId::launchAtLogin, !c.shown);
            sim.clock().runUntilIdle();
            EXPECT_FALSE(page->loginError());
            EXPECT_FALSE(page->switches().loginError);
            EXPECT_EQ(row(*page, SwitchId::launchAtLogin).on, !c.shown);
        } else {
            EXPECT_FALSE(page->switches().loginError);
        }
        // A refused case has announced its retry as well, so the count must be cleared before the
        // next pass.
        changes = 0;
    }
}

TEST_F(SettingsViewTest, WithoutLoginItemsTheSwitchStaysOffAndDoesNothing) {
    // Set before opening, so that the page finds login items unsupported from the start.
    sim.loginItems().isSupported = false;
    auto page = open();
    ASSERT_TRUE(page->switches().launchAtLoginNote);
    EXPECT_EQ(page->switches().launchAtLoginNote->string, L10n::text("launchAtLogin.unsupported"));
    page->setSwitch(SwitchId::launchAtLogin, true);
    // Drains the queue first; otherwise a registration still waiting there would go unnoticed by
    // the checks below.
    sim.clock().runUntilIdle();
    EXPECT_FALSE(row(*page, SwitchId::launchAtLogin).on);
    EXPECT_EQ(sim.loginItems().registerCount, 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(SettingsViewTest, SupportedLoginItemsHaveNoNote) {
    EXPECT_FALSE(open()->switches().launchAtLoginNote);
}

// While the desktop's window manager handles drags against the edges itself, the page says whose
// they are and how to have them back; where drags are Kestro's it says nothing.
TEST_F(SettingsViewTest, DragsLeftToTheDesktopAreNamedBelowTheirSwitch) {
    // The starting state: with no desktop owner set, there is no note.
    EXPECT_FALSE(open()->switches().dragSnapNote);
    sim.eventMonitors().setDesktopDragOwner("Marco");
    auto page = open();
    ASSERT_TRUE(page->switches().dragSnapNote);
    EXPECT_EQ(page->switches().dragSnapNote->string,
              L10n::format("settings.dragsLeftToDesktop", {std::string("Marco")}));
    // Makes sure the owner's name really appears, which the comparison with the same formatted
    // text cannot show.
    EXPECT_NE(page->switches().dragSnapNote->string.find("Marco"), std::string::npos);
}

// Every text the page looked up, in page order.
std::vector<std::string> lookedUpTexts(const SettingsView& page) {
    std::vector<std::string> out;
    const auto header = page.header();
    out.insert(out.end(), {header.tagline.string});
    const auto card = page.permissionCard();
    // Dereferences the hint unchecked, so callers must have window control missing; a granted card
    // has no hint.
    out.insert(out.end(), {card.title.string, card.detail.string, card.hint->string});
    for (const auto& b : card.buttons) out.push_back(b.title);
    const auto picker = page.languagePicker();
    // Takes the first entry alone, since the other languages are written in their own names and do
    // not change with the page's language.
    out.insert(out.end(), {picker.label, picker.entries[0].name});
    for (const auto& s : page.switches().rows) out.push_back(s.label);
    for (const auto& element : page.body()) {
        // The body is a sequence of variants; get_if gives null for other kinds of element, which
        // are passed over here.
        if (auto* t = std::get_if<SettingsView::ShortcutsTitle>(&element))
            out.push_back(t->text.string);
        if (auto* f = std::get_if<SettingsView::Footnote>(&element)) out.push_back(f->text.string);
    }
    for (const auto& cell : page.shortcutGrid().cells) out.push_back(cell.title);
    return out;
}

TEST_F(SettingsViewTest, ChoosingALanguageStoresAnnouncesAndRelabelsThePage) {
    // Needed by the text collector, which expects the card to carry a hint.
    sim.ax().setTrusted(false);
    auto page = open();
    int announced = 0;
    sim.notificationCenter().addObserver(kLanguageDidChangeNotification, [&] { ++announced; });
    const auto revision = LanguageManager::shared().revision();
    const auto english = lookedUpTexts(*page);
    // Drops the first entry, the one name that is translated, and leaves the names that must read
    // the same in any language.
    const auto fixedNames = [&] {
        std::vector<std::string> names;
        for (const auto& e : page->languagePicker().entries) names.push_back(e.name);
        names.erase(names.begin());
        return names;
    };
    const auto namesBefore = fixedNames();

    const struct {
        AppLanguage language;
        const char* stored;
    } cases[] = {{AppLanguage::german, "de"}, {AppLanguage::japanese, "ja"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        changes = 0;
        announced = 0;
        // Taken afresh in each pass, so a choice that raises the revision twice is caught where it
        // happens.
        const auto before = LanguageManager::shared().revision();
        page->chooseLanguage(c.language);
        EXPECT_EQ(sim.userDefaults().string("appLanguage"), c.stored);
        EXPECT_EQ(announced, 1);
        EXPECT_EQ(LanguageManager::shared().revision(), before + 1);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(page->languagePicker().selected, c.language);

        const auto now = lookedUpTexts(*page);
        // The loop below indexes both lists together, so equal lengths are a precondition.
        ASSERT_EQ(now.size(), english.size());
        // Demands a different text at each position, so a string left in English fails and is
        // named. A translation that happens to equal the English one would fail too.
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_NE(now[i], english[i]) << english[i];
        EXPECT_EQ(fixedNames(), namesBefore);
    }
    // Two choices, two steps in all: nothing else in the loop raised the revision.
    EXPECT_EQ(LanguageManager::shared().revision(), revision + 2);
    EXPECT_EQ(namesBefore, (std::vector<std::string>{"English", "简体中文", "Deutsch", "Français",
                                                     "Русский", "日本語", "Español"}));

    // Following the system is stored as no value at all: the key is removed rather than filled
    // with a name.
    page->chooseLanguage(AppLanguage::system);
    EXPECT_FALSE(sim.userDefaults().object("appLanguage"));
    EXPECT_EQ(page->languagePicker().selected, AppLanguage::system);
}

// What could not be saved is not shown as if it were: the switch or the language goes back and
// the page says the settings could not be saved, until a save gets through.
TEST_F(SettingsViewTest, AFailedSaveTurnsTheChoiceBackAndSaysSo) {
    auto page = open();
    // Written out rather than looked up, so that it also proves the language after a failed
    // change: a lookup would follow the wrong language and still match.
    const std::string message = "Could not save the settings; they stay as they were.";
    EXPECT_FALSE(page->switches().saveError);

    sim.userDefaults().failWrites = true;
    changes = 0;
    page->setSwitch(SwitchId::hotKeys, false);
    // Both the row and the setting must be back to on; a page that corrected only its own picture
    // would fail on the next line.
    EXPECT_TRUE(row(*page, SwitchId::hotKeys).on);
    EXPECT_TRUE(AppSettings::shared().hotKeysEnabled());
    ASSERT_TRUE(page->switches().saveError);
    EXPECT_EQ(page->switches().saveError->string, message);
    // Checks that the page announced something without fixing how often, since a value may be set
    // and then turned back.
    EXPECT_GT(changes, 0);

    page->chooseLanguage(AppLanguage::german);
    EXPECT_EQ(page->languagePicker().selected, AppLanguage::english);
    ASSERT_TRUE(page->switches().saveError);
    EXPECT_EQ(page->switches().saveError->string, message);  // still in English

    sim.userDefaults().failWrites = false;
    // Repeats the refused request. As the setting went back to on, this is a real change again,
    // and saving it clears the error.
    page->setSwitch(SwitchId::hotKeys, false);
    EXPECT_FALSE(row(*page, SwitchId::hotKeys).on);
    EXPECT_FALSE(page->switches().saveError);

    // The same round for the language: a failed save brings the error back and a successful one
    // removes it.
    sim.userDefaults().failWrites = true;
    page->chooseLanguage(AppLanguage::german);
    EXPECT_TRUE(page->switches().saveError);
    sim.userDefaults().failWrites = false;
    page->chooseLanguage(AppLanguage::german);
    EXPECT_EQ(page->languagePicker().selected, AppLanguage::german);
    EXPECT_FALSE(page->switches().saveError);
}

TEST_F(SettingsViewTest, PageHasItsNineElementsInOrder) {
    const auto body = open()->body();
    ASSERT_EQ(body.size(), 9u);  // no offer of other keys: none are taken
    // These are positions in the element variant's list of types, not on the page. The type at 2
    // occurs twice and the one at 6 is absent. Reordering the variant's types breaks these numbers
    // even if the page looks the same.
    const std::size_t expected[] = {0, 1, 2, 3, 4, 2, 5, 7, 8};
    for (std::size_t i = 0; i < body.size(); ++i) EXPECT_EQ(body[i].index(), expected[i]) << i;
    EXPECT_EQ(std::get<SettingsView::Header>(body[0]).version.string, "v0.2");
}

TEST_F(SettingsViewTest, ShortcutGridHasEighteenCellsInNineRowsInCatalogueOrder) {
    const auto grid = open()->shortcutGrid();
    const auto actions = WindowAction::all();
    // Fixes the count before cells are indexed by the catalogue's position; two cells to a row
    // make 18 / 2 = 9 rows.
    ASSERT_EQ(grid.cells.size(), 18u);
    EXPECT_EQ(grid.rowCount(), 9u);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(grid.cells[i].id, actions[i].id());
        EXPECT_EQ(grid.cells[i].title, actions[i].title());
        EXPECT_EQ(grid.cells[i].shortcut, actions[i].defaultShortcut().displayText());
        EXPECT_FALSE(grid.cells[i].taken);
    }
}

// Combinations another program holds are marked, and the marks follow the shortcuts switch.
TEST_F(SettingsViewTest, ShortcutsTakenByAnotherProgramAreMarked) {
    const auto actions = WindowAction::all();
    const WindowAction& left = actions[0];
    const WindowAction& restore = actions.back();
    // The conflicts are in place before the shortcuts are switched on, so the attempts to register
    // them meet a combination already held.
    sim.hotKeys().setConflict(left.defaultShortcut().key, left.defaultShortcut().modifiers);
    sim.hotKeys().setConflict(restore.defaultShortcut().key, restore.defaultShortcut().modifiers);
    auto& hotKeys = HotKeyManager::shared();
    hotKeys.start();
    // Opened after the start but before the first switch-on, so the count of 1 below belongs to
    // that switch-on alone.
    auto page = open();

    // Collects ids in grid order and checks the wording of each mark on the way, so the expected
    // list must name the first command before the last.
    const auto taken = [&] {
        std::vector<std::string> ids;
        for (const auto& cell : page->shortcutGrid().cells) {
            if (!cell.taken) continue;
            ids.push_back(cell.id);
            EXPECT_EQ(cell.takenMark, L10n::text("settings.shortcutTaken"));
            EXPECT_EQ(cell.takenHelp, L10n::text("settings.shortcutTakenHelp"));
        }
        return ids;
    };
    const std::vector<std::string> both{left.id(), restore.id()};
    hotKeys.setEnabled(true);
    EXPECT_EQ(taken(), both);
    EXPECT_EQ(changes, 1);
    // Off, no cell is marked; on again, the same two marks return. Each flip is announced once.
    hotKeys.setEnabled(false);
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(changes, 2);
    hotKeys.setEnabled(true);
    EXPECT_EQ(taken(), both);
    EXPECT_EQ(changes, 3);
}

// A row chosen waits for keys; the keys pressed are applied at once, BackSpace's none clears,
// and reset all brings the defaults back.
TEST_F(SettingsViewTest, ARowRecordsNewKeysClearsAndResets) {
    auto& hotKeys = HotKeyManager::shared();
    hotKeys.start();
    hotKeys.setEnabled(true);
    auto page = open();
    // Reads the grid anew on each call and returns a copy. An unknown id yields an empty cell, so
    // the comparison fails instead of reaching into nothing.
    const auto cell = [&](const std::string& id) {
        for (const auto& c : page->shortcutGrid().cells)
            if (c.id == id) return c;
        return SettingsView::ShortcutCell{};
    };
    page->selectShortcut("layout.topLeft");
    EXPECT_TRUE(cell("layout.topLeft").recording);
    EXPECT_EQ(cell("layout.topLeft").shortcut, L10n::text("settings.shortcutRecording"));
    // Takes no id: the keys go to the row selected before, and recording ends with them.
    page->recordShortcut({'u', controlKey | optionKey | shiftKey});
    EXPECT_FALSE(page->recordingId());
    EXPECT_EQ(cell("layout.topLeft").shortcut, "Ctrl+Alt+Shift+U");
    // Pressing the keys on the simulated desktop shows that they were really registered, not just
    // displayed.
    EXPECT_EQ(sim.hotKeys().press('u', controlKey | optionKey | shiftKey), noErr);

    sim.hotKeys().setConflict(0xffbe, controlKey);  // Ctrl+F1
    page->selectShortcut("restore");
    // A combination held elsewhere is still accepted and shown; it is marked as taken rather than
    // refused.
    page->recordShortcut({0xffbe, controlKey});
    EXPECT_TRUE(cell("restore").taken);
    EXPECT_EQ(cell("restore").shortcut, "Ctrl+F1");

    // Works by id, without the row being selected first.
    page->clearShortcut("layout.center");
    EXPECT_TRUE(cell("layout.center").none);
    EXPECT_EQ(cell("layout.center").shortcut, L10n::text("key.none"));

    page->selectShortcut("layout.leftHalf");
    // Leaves recording without new keys, so the row must show its old combination again instead of
    // the waiting text.
    page->cancelRecording();
    EXPECT_EQ(cell("layout.leftHalf").shortcut, "Ctrl+Alt+Left");

    // By now one row has new keys, one a taken combination and one none, so the loop checks the
    // reset from all three states.
    page->resetShortcuts();
    for (const auto& c : page->shortcutGrid().cells)
        EXPECT_EQ(c.shortcut, WindowAction::withId(c.id)->defaultShortcut().displayText());
}

// Keys the desktop binds say so; on a first start the page offers free ones, once.
TEST_F(SettingsViewTest, DesktopKeysAreNamedAndFreeOnesOffered) {
    // This is the first command's default, Ctrl+Alt+Left. It is bound before the shortcuts start,
    // so they find it in use.
    sim.hotKeys().setDesktopBinding(0xff51, controlKey | optionKey, "XFCE: left_workspace_key");
    auto& hotKeys = HotKeyManager::shared();
    hotKeys.start();
    hotKeys.setEnabled(true);
    auto page = open();
    const auto left = page->shortcutGrid().cells.front();
    EXPECT_TRUE(left.taken);
    // The mark names just the desktop, the part before the colon; the help text carries the whole
    // binding.
    EXPECT_EQ(left.takenMark, "Used by the desktop (XFCE)");
    EXPECT_NE(left.takenHelp.find("(XFCE: left_workspace_key)"), std::string::npos);
    ASSERT_TRUE(page->alternativesOffer());
    EXPECT_NE(page->alternativesOffer()->text.string.find("Ctrl+Alt+Shift+Left"),
              std::string::npos);
    // It stands where the hint on editing stood.
    const auto body = page->body();
    EXPECT_TRUE(std::holds_alternative<SettingsView::AlternativesOffer>(body.back()));
    // Accepting rebinds at once: the first cell moves from Ctrl+Alt+Left to Ctrl+Alt+Shift+Left
    // and loses its mark.
    page->acceptAlternatives();
    EXPECT_FALSE(page->alternativesOffer());
    EXPECT_EQ(page->shortcutGrid().cells.front().shortcut, "Ctrl+Alt+Shift+Left");
    EXPECT_FALSE(page->shortcutGrid().cells.front().taken);
    // A newly opened page makes no offer either, so the answer is remembered outside the page that
    // asked.
    EXPECT_FALSE(open()->alternativesOffer());
}

TEST_F(SettingsViewTest, NothingReachesThePageAfterItGoes) {
    auto page = open();
    EXPECT_TRUE(page->permissionTimer());
    EXPECT_TRUE(sim.clock().hasRepeatingTimers());
    page->setSwitch(SwitchId::launchAtLogin, true);  // its answer comes after the page went
    // Destroying the page must cancel its repeating timer as well as its subscriptions; a timer
    // left behind would call into a page that is gone.
    page.reset();
    EXPECT_FALSE(sim.clock().hasRepeatingTimers());

    // From here each source the page listened to is stirred once: settings, language, shortcuts
    // and permission.
    AppSettings::shared().setHotKeysEnabled(false);
    LanguageManager::shared().increment();
    HotKeyManager::shared().setEnabled(true);
    sim.ax().setTrusted(false);
    // Two seconds pass the one-second tick and also deliver the pending login answer. The count
    // stays 0 if none of it reaches the old handler.
    sim.advance(2);
    EXPECT_EQ(changes, 0);
    // The desktop's answer still reaches the setting.
    EXPECT_TRUE(AppSettings::shared().launchAtLogin());
}

}  // namespace
}  // namespace kestro
