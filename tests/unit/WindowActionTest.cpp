#include "layout/WindowAction.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

using L = LayoutAction;

struct Row {
    WindowAction action;
    std::string id;
    uint32_t keyCode;
    bool command;
    std::string display;
    std::string keyEquivalent;
};

// The catalogue in the order of `all`.
const std::vector<Row> kTable = {
    {WindowAction::layout(L::leftHalf), "layout.leftHalf", 123, false, "⌃⌥←", "\uF702"},
    {WindowAction::layout(L::rightHalf), "layout.rightHalf", 124, false, "⌃⌥→", "\uF703"},
    {WindowAction::layout(L::topHalf), "layout.topHalf", 126, false, "⌃⌥↑", "\uF700"},
    {WindowAction::layout(L::bottomHalf), "layout.bottomHalf", 125, false, "⌃⌥↓", "\uF701"},
    {WindowAction::layout(L::topLeft), "layout.topLeft", 32, false, "⌃⌥U", "u"},
    {WindowAction::layout(L::topRight), "layout.topRight", 34, false, "⌃⌥I", "i"},
    {WindowAction::layout(L::bottomLeft), "layout.bottomLeft", 38, false, "⌃⌥J", "j"},
    {WindowAction::layout(L::bottomRight), "layout.bottomRight", 40, false, "⌃⌥K", "k"},
    {WindowAction::layout(L::leftThird), "layout.leftThird", 2, false, "⌃⌥D", "d"},
    {WindowAction::layout(L::leftTwoThirds), "layout.leftTwoThirds", 14, false, "⌃⌥E", "e"},
    {WindowAction::layout(L::centerThird), "layout.centerThird", 3, false, "⌃⌥F", "f"},
    {WindowAction::layout(L::rightTwoThirds), "layout.rightTwoThirds", 17, false, "⌃⌥T", "t"},
    {WindowAction::layout(L::rightThird), "layout.rightThird", 5, false, "⌃⌥G", "g"},
    {WindowAction::nextDisplay(), "nextDisplay", 124, true, "⌃⌥⌘→", "\uF703"},
    {WindowAction::previousDisplay(), "previousDisplay", 123, true, "⌃⌥⌘←", "\uF702"},
    {WindowAction::layout(L::maximize), "layout.maximize", 36, false, "⌃⌥↩", "\r"},
    {WindowAction::layout(L::center), "layout.center", 8, false, "⌃⌥C", "c"},
    {WindowAction::restore(), "restore", 51, false, "⌃⌥⌫", "\b"},
};

TEST(WindowActionTest, AllFollowsTheShortcutTable) {
    const auto all = WindowAction::all();
    ASSERT_EQ(all.size(), kTable.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = kTable[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(all[i], row.action);
        EXPECT_EQ(all[i].id(), row.id);
        EXPECT_EQ(all[i].keyCode(), row.keyCode);
        EXPECT_EQ(all[i].modifierMask(), row.command ? 0x1900u : 0x1800u);
        EXPECT_EQ(all[i].menuModifierFlags(), row.command ? 0x1C0000u : 0xC0000u);
        EXPECT_EQ(all[i].shortcutDisplay(), row.display);
        EXPECT_EQ(all[i].keyEquivalent(), row.keyEquivalent);
        ids.insert(all[i].id());
    }
    EXPECT_EQ(ids.size(), 18u);
    // The arrow equivalents are the three-byte encodings of the function-key characters.
    EXPECT_EQ(WindowAction::layout(L::leftHalf).keyEquivalent(), "\xEF\x9C\x82");
}

TEST(WindowActionTest, MenuGroupsConcatenateToAll) {
    const auto& groups = WindowAction::menuGroups();
    std::vector<std::size_t> sizes;
    std::vector<WindowAction> flat;
    for (const auto& g : groups) {
        sizes.push_back(g.size());
        flat.insert(flat.end(), g.begin(), g.end());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 5, 2, 3}));
    EXPECT_EQ(flat, WindowAction::all());
}

TEST(WindowActionTest, EqualityComparesCaseAndRegion) {
    EXPECT_NE(WindowAction::layout(L::leftHalf), WindowAction::layout(L::rightHalf));
    EXPECT_EQ(WindowAction::layout(L::center), WindowAction::layout(L::center));
    for (auto other :
         {WindowAction::nextDisplay(), WindowAction::previousDisplay(), WindowAction::restore()})
        EXPECT_NE(WindowAction::layout(L::leftHalf), other);
    EXPECT_EQ(WindowAction::restore().layoutAction(), std::nullopt);
    EXPECT_EQ(WindowAction::layout(L::center).layoutAction(), L::center);
}

TEST(WindowActionTest, TitleKeysDifferFromIdsAndMissingTextsFallBackToTheKey) {
    SimPlatform sim;  // no string tables installed
    EXPECT_EQ(WindowAction::layout(L::leftHalf).titleKey(), "layout.left");
    EXPECT_EQ(WindowAction::restore().titleKey(), "menu.restore");
    EXPECT_EQ(WindowAction::nextDisplay().title(), "menu.nextDisplay");
}

}  // namespace
}  // namespace kestro
