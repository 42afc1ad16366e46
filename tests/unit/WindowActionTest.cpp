/*
 * Pins the catalogue of window actions: identifiers, default shortcuts, menu grouping, equality
 * and titles. kTable holds the expected values in order and WindowAction::all() is compared with
 * it row by row; the menu groups are then compared with all(), so table, list and menu must change
 * together. The title test runs on a platform without string tables to show what appears when a
 * text is missing.
 */
#include "layout/WindowAction.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

using L = LayoutAction;

// One expected action. Its position in kTable matters, since rows are matched by index and not by
// id.
struct Row {
    WindowAction action;
    std::string id;
    std::string keys;  // the default shortcut as written everywhere
};

// The catalogue in the order of `all`.
const std::vector<Row> kTable = {
    {WindowAction::layout(L::leftHalf), "layout.leftHalf", "Ctrl+Alt+Left"},
    {WindowAction::layout(L::rightHalf), "layout.rightHalf", "Ctrl+Alt+Right"},
    {WindowAction::layout(L::topHalf), "layout.topHalf", "Ctrl+Alt+Up"},
    {WindowAction::layout(L::bottomHalf), "layout.bottomHalf", "Ctrl+Alt+Down"},
    {WindowAction::layout(L::topLeft), "layout.topLeft", "Ctrl+Alt+U"},
    {WindowAction::layout(L::topRight), "layout.topRight", "Ctrl+Alt+I"},
    {WindowAction::layout(L::bottomLeft), "layout.bottomLeft", "Ctrl+Alt+J"},
    {WindowAction::layout(L::bottomRight), "layout.bottomRight", "Ctrl+Alt+K"},
    {WindowAction::layout(L::leftThird), "layout.leftThird", "Ctrl+Alt+D"},
    {WindowAction::layout(L::leftTwoThirds), "layout.leftTwoThirds", "Ctrl+Alt+E"},
    {WindowAction::layout(L::centerThird), "layout.centerThird", "Ctrl+Alt+F"},
    {WindowAction::layout(L::rightTwoThirds), "layout.rightTwoThirds", "Ctrl+Alt+T"},
    {WindowAction::layout(L::rightThird), "layout.rightThird", "Ctrl+Alt+G"},
    {WindowAction::nextDisplay(), "nextDisplay", "Ctrl+Alt+Super+Right"},
    {WindowAction::previousDisplay(), "previousDisplay", "Ctrl+Alt+Super+Left"},
    {WindowAction::layout(L::maximize), "layout.maximize", "Ctrl+Alt+Return"},
    {WindowAction::layout(L::center), "layout.center", "Ctrl+Alt+C"},
    {WindowAction::restore(), "restore", "Ctrl+Alt+BackSpace"},
};

TEST(WindowActionTest, AllFollowsTheShortcutTable) {
    const auto all = WindowAction::all();
    // Stops the test on a length mismatch, because the loop below uses positions from all to index
    // kTable.
    ASSERT_EQ(all.size(), kTable.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = kTable[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(all[i], row.action);
        EXPECT_EQ(all[i].id(), row.id);
        EXPECT_EQ(all[i].defaultShortcut().text(), row.keys);
        // The written shortcut must parse back to the same combination, so text() and parse() stay
        // inverse for these rows.
        EXPECT_EQ(KeyCombination::parse(row.keys), all[i].defaultShortcut());
        ids.insert(all[i].id());
    }
    // The set drops repeats, so a count of 18 shows that no two actions share an id.
    EXPECT_EQ(ids.size(), 18u);
    // Letters are bound by their lower-case symbol, as the desktops name the key.
    EXPECT_EQ(WindowAction::layout(L::topLeft).defaultShortcut().key, uint32_t{'u'});
}

TEST(WindowActionTest, MenuGroupsConcatenateToAll) {
    const auto& groups = WindowAction::menuGroups();
    std::vector<std::size_t> sizes;
    std::vector<WindowAction> flat;
    for (const auto& g : groups) {
        sizes.push_back(g.size());
        flat.insert(flat.end(), g.begin(), g.end());
    }
    // Halves, corners, thirds, displays, then maximize, center and restore: 4 + 4 + 5 + 2 + 3 =
    // 18, the length of the table.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 5, 2, 3}));
    EXPECT_EQ(flat, WindowAction::all());
}

TEST(WindowActionTest, EqualityComparesCaseAndRegion) {
    EXPECT_NE(WindowAction::layout(L::leftHalf), WindowAction::layout(L::rightHalf));
    EXPECT_EQ(WindowAction::layout(L::center), WindowAction::layout(L::center));
    // These three are not layouts, so they must differ from one even where there is no second
    // region to compare.
    for (auto other :
         {WindowAction::nextDisplay(), WindowAction::previousDisplay(), WindowAction::restore()})
        EXPECT_NE(WindowAction::layout(L::leftHalf), other);
    EXPECT_EQ(WindowAction::restore().layoutAction(), std::nullopt);
    EXPECT_EQ(WindowAction::layout(L::center).layoutAction(), L::center);
}

TEST(WindowActionTest, TitleKeysDifferFromIdsAndMissingTextsFallBackToTheKey) {
    SimPlatform sim;  // no string tables installed
    // Ids and title keys are separate names: the id layout.leftHalf goes with the title key
    // layout.left, and restore with menu.restore. One cannot be passed where the other is
    // expected.
    EXPECT_EQ(WindowAction::layout(L::leftHalf).titleKey(), "layout.left");
    EXPECT_EQ(WindowAction::restore().titleKey(), "menu.restore");
    // With no text to be found, the title is the title key itself and not an empty string.
    EXPECT_EQ(WindowAction::nextDisplay().title(), "menu.nextDisplay");
}

}  // namespace
}  // namespace kestro
