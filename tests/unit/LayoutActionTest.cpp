/*
 * Checks the names of layout commands: raw values must be unique, lead back to the same command
 * and match exactly, and title keys follow from the command.
 */
#include "layout/LayoutAction.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestro {
namespace {

TEST(LayoutActionTest, RawValuesRoundTripAndAreUnique) {
    std::set<std::string> seen;
    for (LayoutAction a : LayoutActions::allCases) {
        const std::string raw = LayoutActions::rawValue(a);
        // insert reports false for a value already in the set, which is how two commands sharing a
        // raw value are caught.
        EXPECT_TRUE(seen.insert(raw).second) << raw;
        EXPECT_EQ(LayoutActions::fromRawValue(raw), a);
        EXPECT_EQ(LayoutActions::id(a), raw);
    }
    // The number and both ends of the list are fixed here, so adding a command means changing this
    // test too.
    EXPECT_EQ(seen.size(), 15u);
    EXPECT_EQ(LayoutActions::rawValue(LayoutActions::allCases.front()), "leftHalf");
    EXPECT_EQ(LayoutActions::rawValue(LayoutActions::allCases.back()), "rightTwoThirds");
}

TEST(LayoutActionTest, ConstructionIsExactAndCaseSensitive) {
    for (const char* raw : {"LeftHalf", "lefthalf", "leftHalf ", "", "layout.leftHalf", "left"})
        EXPECT_EQ(LayoutActions::fromRawValue(raw), std::nullopt) << raw;
}

TEST(LayoutActionTest, HalvesHaveShortTitleKeys) {
    // The halves drop their ending, so leftHalf has the key "layout.left"; topLeft and
    // rightTwoThirds keep their full raw names.
    EXPECT_EQ(LayoutActions::titleKey(LayoutAction::leftHalf), "layout.left");
    EXPECT_EQ(LayoutActions::titleKey(LayoutAction::bottomHalf), "layout.bottom");
    EXPECT_EQ(LayoutActions::titleKey(LayoutAction::topLeft), "layout.topLeft");
    EXPECT_EQ(LayoutActions::titleKey(LayoutAction::rightTwoThirds), "layout.rightTwoThirds");
}

}  // namespace
}  // namespace kestro
