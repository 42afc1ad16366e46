/*
 * Checks that a post calls the observers of that name in the order they were added, even when one
 * of them removes another during delivery.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro {
namespace {

TEST(NotificationCenterTest, DeliversByNameInOrderAndSurvivesRemovalDuringDelivery) {
    NotificationCenter center;
    std::vector<std::string> seen;
    // Declared before the first observer, which captures it by reference and reads the token
    // assigned further down.
    NotificationCenter::Token second = 0;
    center.addObserver("a", [&] {
        seen.push_back("first");
        center.removeObserver(second);  // removal while posting must not break delivery
    });
    second = center.addObserver("a", [&] { seen.push_back("second"); });
    center.addObserver("b", [&] { seen.push_back("other"); });

    center.post("a");
    center.post("a");
    // The first post still reaches the observer removed during it; the second post no longer does.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "first"}));
}

}  // namespace
}  // namespace kestro
