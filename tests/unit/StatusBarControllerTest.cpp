#include "shell/StatusBarController.h"

#include <gtest/gtest.h>

#include "input/HotKeyManager.h"

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "layout/FrontmostTracker.h"
#include "platform/sim/SimCanvas.h"
#include "platform/sim/SimPlatform.h"
#include "settings/AppSettings.h"
#include "settings/L10n.h"

namespace kestro {
namespace {

constexpr int32_t kOwnPid = 4242;
constexpr int32_t kEditor = 100;
constexpr const char* kEditorID = "org.example.editor";

// The menu as a user reads it: one line per row, separators as "---", disabled rows marked.
std::vector<std::string> rows(const Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items())
        out.push_back(item.isSeparator ? "---" : item.title + (item.enabled ? "" : " [off]"));
    return out;
}

const MenuItem* itemTitled(const Menu& menu, const std::string& title) {
    for (const auto& item : menu.items())
        if (!item.isSeparator && item.title == title) return &item;
    return nullptr;
}

void choose(Menu& menu, const std::string& title) {
    for (std::size_t i = 0; i < menu.items().size(); ++i)
        if (menu.items()[i].title == title) return menu.performActionForItem(i);
    ADD_FAILURE() << "no row " << title;
}

class StatusBarControllerTest : public ::testing::Test {
protected:
    StatusBarControllerTest() {
        sim.resources().bundleDir = KESTRO_RESOURCES_DIR;
        sim.process().pid = kOwnPid;
        sim.addApp(kOwnPid, "kestro", "Kestro");
        sim.addApp(kEditor, kEditorID, "Editor");
        sim.addWindow(kEditor, Rect(100, 100, 600, 400));
        sim.workspace().activate(kEditor);
        FrontmostTracker::shared().start();
    }

    void setUp() {
        controller.setup([this](const WindowAction& a) { chosen.push_back(a.id()); },
                         [this] { calls.push_back("settings"); },
                         [this] { calls.push_back("help"); }, [this] { calls.push_back("about"); },
                         [this] { calls.push_back("quit"); });
    }
    SimStatusItem& trayItem() {
        SimStatusItem* item = sim.statusBar().lastItem();
        if (!item) throw std::runtime_error("no tray item");
        return *item;
    }
    Menu& open() {
        trayItem().openMenu();
        return *controller.menu();
    }

    SimPlatform sim;
    StatusBarController controller;
    std::vector<std::string> chosen;
    std::vector<std::string> calls;
};

const std::vector<std::string> kActionAndCommandRows = {"Left Half",    "Right Half",
                                                        "Top Half",     "Bottom Half",
                                                        "---",          "Top Left",
                                                        "Top Right",    "Bottom Left",
                                                        "Bottom Right", "---",
                                                        "Left Third",   "Left Two Thirds",
                                                        "Center Third", "Right Two Thirds",
                                                        "Right Third",  "---",
                                                        "Next Monitor", "Previous Monitor",
                                                        "---",          "Maximize",
                                                        "Center",       "Restore",
                                                        "---",          "Ignore Editor",
                                                        "---",          "Settings…",
                                                        "---",          "Help",
                                                        "About Kestro", "---",
                                                        "Quit Kestro"};

// With window control the menu opens on the commands; without it, the notice and the way to
// the help page come first.
TEST_F(StatusBarControllerTest, RowsFollowWhetherWindowsCanBeControlled) {
    setUp();
    EXPECT_EQ(rows(open()), kActionAndCommandRows);

    sim.ax().setTrusted(false);
    sim.ax().failRead(sim.ax().app(kEditor), "AXRole", kAXErrorAPIDisabled);
    auto expected = kActionAndCommandRows;
    expected.insert(expected.begin(),
                    {"Window control unavailable [off]", "About Window Control…", "---"});
    EXPECT_EQ(rows(open()), expected);
    EXPECT_EQ(open().items().size(), 34u);

    choose(open(), "About Window Control…");
    EXPECT_EQ(sim.workspace().openedURLs().size(), 1u);
}

// Each command row carries its identifier, its shortcut and its picture; settings and quit
// carry theirs.
TEST_F(StatusBarControllerTest, ItemsCarryIdentifiersShortcutsAndIcons) {
    setUp();
    const Menu& menu = open();
    std::size_t actions = 0;
    for (const auto& item : menu.items()) {
        if (!item.representedObject) continue;
        const auto all = WindowAction::all();
        const auto& action = all.at(actions++);
        EXPECT_EQ(*item.representedObject, action.id());
        EXPECT_EQ(item.title, action.title());
        // Every row shows its keys, Restore's BackSpace too, written one way.
        EXPECT_EQ(item.shortcutText, action.defaultShortcut().text()) << action.id();
        const bool display = action.kind() == WindowAction::Kind::nextDisplay ||
                             action.kind() == WindowAction::Kind::previousDisplay;
        ASSERT_TRUE(item.image) << action.id();
        EXPECT_TRUE(item.image->isTemplate);
        // The display moves show two screens: three shapes, where a one-screen icon has two.
        SimCanvas canvas;
        item.image->draw(canvas, Rect(0, 0, 22, 14));
        EXPECT_EQ(canvas.ops.size(), display ? 3u : 2u) << action.id();
    }
    EXPECT_EQ(actions, 18u);

    const MenuItem* settings = itemTitled(menu, "Settings…");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->keyEquivalent, ",");
    EXPECT_EQ(settings->keyEquivalentModifierMask, 0x100000u);
    EXPECT_EQ(settings->shortcutText, "Ctrl+,");
    const MenuItem* quit = itemTitled(menu, "Quit Kestro");
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->keyEquivalent, "q");
    EXPECT_EQ(quit->keyEquivalentModifierMask, 0x100000u);
    EXPECT_EQ(quit->shortcutText, "Ctrl+Q");
    EXPECT_FALSE(menu.autoenablesItems());
}

// The rows follow the keys the user chose, and a command without keys shows none.
TEST_F(StatusBarControllerTest, RowsShowTheChosenKeys) {
    setUp();
    HotKeyManager::shared().bind(WindowAction::layout(LayoutAction::leftHalf),
                                 {0xff51, optionKey | cmdKey});
    HotKeyManager::shared().bind(WindowAction::restore(), {});
    const Menu& menu = open();
    EXPECT_EQ(itemTitled(menu, WindowAction::layout(LayoutAction::leftHalf).title())->shortcutText,
              "Alt+Super+Left");
    EXPECT_EQ(itemTitled(menu, WindowAction::restore().title())->shortcutText, "");
}

struct IgnoreCase {
    const char* name;
    // Prepares the desktop after the editor was frontmost.
    void (*arrange)(SimPlatform& sim);
    const char* title;
    bool enabled;
};

const IgnoreCase kIgnoreCases[] = {
    {"editor in front", [](SimPlatform&) {}, "Ignore Editor", true},
    {"editor ignored", [](SimPlatform&) { AppSettings::shared().setIgnoredBundleIDs({kEditorID}); },
     "Stop Ignoring Editor", true},
    {"Kestro in front: the editor from before",
     [](SimPlatform& sim) { sim.workspace().activate(kOwnPid); }, "Ignore Editor", true},
    {"Kestro in front, the editor has quit",
     [](SimPlatform& sim) {
         sim.workspace().activate(kOwnPid);
         sim.workspace().removeApp(kEditor);
     },
     "Ignore Current App [off]", false},
    {"nothing in front, nothing before",
     [](SimPlatform& sim) {
         sim.workspace().removeApp(kEditor);
         sim.workspace().setFrontmost(std::nullopt);
     },
     "Ignore Current App [off]", false},
    {"an application without identifier",
     [](SimPlatform& sim) {
         sim.workspace().addApp({kEditor, std::nullopt, "Editor"});
     },
     "Ignore Editor [off]", false},
    {"an application without name",
     [](SimPlatform& sim) {
         sim.workspace().addApp({kEditor, kEditorID, std::nullopt});
     },
     "Ignore Current App", true},
};

class StatusBarIgnoreTest : public StatusBarControllerTest,
                            public ::testing::WithParamInterface<IgnoreCase> {};

// The ignore row names the application the user works in, even when Kestro's own window is in
// front, and is usable only when that application has an identifier.
TEST_P(StatusBarIgnoreTest, NamesTheTargetApplication) {
    const IgnoreCase& c = GetParam();
    setUp();
    c.arrange(sim);
    const auto all = rows(open());
    EXPECT_EQ(all.at(all.size() - 8), c.title);
    if (!c.enabled) return;

    const auto before = AppSettings::shared().ignoredBundleIDs();
    const std::string title = controller.menu()->items().at(all.size() - 8).title;
    choose(*controller.menu(), title);
    EXPECT_NE(AppSettings::shared().ignoredBundleIDs(), before);
    // Not rebuilt by the choice itself: the next opening shows the other form.
    EXPECT_EQ(controller.menu()->items().at(all.size() - 8).title, title);
    // A named application's row turns into the other form; the generic row stays as it is.
    if (std::string(c.title).find("Editor") != std::string::npos) {
        EXPECT_NE(rows(open()).at(all.size() - 8), c.title);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, StatusBarIgnoreTest, ::testing::ValuesIn(kIgnoreCases),
                         [](const auto& test) {
                             std::string name;
                             for (const char* c = test.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Ignoring puts the identifier on the list and stopping removes it again.
TEST_F(StatusBarControllerTest, IgnoreRowTogglesTheList) {
    setUp();
    choose(open(), "Ignore Editor");
    EXPECT_EQ(AppSettings::shared().ignoredBundleIDs(), std::vector<std::string>{kEditorID});
    choose(open(), "Stop Ignoring Editor");
    EXPECT_TRUE(AppSettings::shared().ignoredBundleIDs().empty());
}

// Commands go to the action callback by their identifier; an identifier that names no command,
// or no identifier at all, does nothing; the other rows call their own callbacks.
TEST_F(StatusBarControllerTest, ChoicesReachTheirCallbacks) {
    setUp();
    Menu& menu = open();
    choose(menu, "Left Half");
    choose(menu, "Next Monitor");
    EXPECT_EQ(chosen, (std::vector<std::string>{"layout.leftHalf", "nextDisplay"}));

    MenuItem stray = *itemTitled(menu, "Left Half");
    stray.representedObject = "layout.nowhere";
    controller.handleAction(stray);
    stray.representedObject.reset();
    controller.handleAction(stray);
    EXPECT_EQ(chosen.size(), 2u);

    for (const char* title : {"Settings…", "Help", "About Kestro", "Quit Kestro"})
        choose(open(), title);
    EXPECT_EQ(calls, (std::vector<std::string>{"settings", "help", "about", "quit"}));
}

TEST_F(StatusBarControllerTest, UnsetCallbacksDoNothing) {
    controller.setup(nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const char* title : {"Left Half", "Settings…", "Help", "About Kestro", "Quit Kestro"})
        choose(open(), title);
    EXPECT_EQ(sim.process().terminateCount, 0);
}

// A language change rebuilds the whole menu at once; the tray item keeps its picture and tip.
TEST_F(StatusBarControllerTest, LanguageChangeRebuildsAtOnce) {
    setUp();
    SimStatusItem& item = trayItem();
    const auto image = item.image();
    L10n::setLanguage(AppLanguage::german);
    EXPECT_EQ(controller.menu()->items().back().title, "Kestro beenden");
    EXPECT_EQ(item.image(), image);
    EXPECT_EQ(item.toolTip(), "Kestro");
}

// A rebuild asked for while one runs is ignored rather than nested.
TEST_F(StatusBarControllerTest, RebuildIgnoresReentry) {
    setUp();
    int nested = 0;
    controller.menu()->setChangeObserver([&] {
        ++nested;
        controller.rebuildMenu();
    });
    controller.rebuildMenu();
    EXPECT_EQ(rows(*controller.menu()), kActionAndCommandRows);
    EXPECT_EQ(nested, static_cast<int>(kActionAndCommandRows.size()) + 1);
}

struct SymbolCase {
    const char* name;
    bool splitMissing;
    bool gridMissing;
    bool hasButton;
    int expectedShapes;  // of the tray picture at 16 px; 0 for no picture
};

// The tray item shows the split screen, else the grid, else nothing; an item without a button
// keeps its menu but has no picture or tip.
TEST_F(StatusBarControllerTest, TrayItemPictureFallsBackInOrder) {
    const SymbolCase cases[] = {
        {"split", false, false, true, 3},
        {"grid when split is missing", true, false, true, 3},
        {"none when both are missing", true, true, true, 0},
        {"no button", false, false, false, 0},
    };
    for (const auto& c : cases) {
        SimPlatform fresh;
        fresh.resources().bundleDir = KESTRO_RESOURCES_DIR;
        if (c.splitMissing) fresh.statusBar().removeSymbol("rectangle.split.2x1");
        if (c.gridMissing) fresh.statusBar().removeSymbol("rectangle.grid.2x2");
        fresh.statusBar().setItemsHaveButton(c.hasButton);
        StatusBarController own;
        own.setup(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(fresh.statusBar().lastItem()) << c.name;
        SimStatusItem& tray = *fresh.statusBar().lastItem();
        SimStatusItem* item = &tray;
        EXPECT_EQ(item->length(), StatusBar::kVariableLength);
        EXPECT_EQ(item->menu(), own.menu()) << c.name;
        EXPECT_EQ(item->toolTip(), c.hasButton ? "Kestro" : "") << c.name;
        if (!c.expectedShapes) {
            EXPECT_FALSE(item->image()) << c.name;
            continue;
        }
        ASSERT_TRUE(item->image()) << c.name;
        EXPECT_TRUE(item->image()->isTemplate) << c.name;
        EXPECT_EQ(item->image()->accessibilityDescription, "Kestro");
        SimCanvas canvas;
        item->image()->draw(canvas, Rect(0, 0, 16, 16));
        EXPECT_EQ(static_cast<int>(canvas.ops.size()), c.expectedShapes) << c.name;
    }
}

// The language observer outlives the controller without reaching it.
TEST_F(StatusBarControllerTest, LanguageChangeAfterTheControllerIsGone) {
    {
        StatusBarController shortLived;
        shortLived.setup(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    L10n::setLanguage(AppLanguage::french);
    SUCCEED();
}

}  // namespace
}  // namespace kestro
