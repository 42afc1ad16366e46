#include "platform/x11/X11FrameKeeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimMainQueue.h"

namespace kestro {
namespace {

// A window manager that ends its own move of the window late puts it back where the drag left
// it; the keeper writes the drag's result again until it holds, a bounded number of times.
class X11FrameKeeperTest : public ::testing::Test {
protected:
    static constexpr xcb_window_t kWindow = 0x400001;
    const XRect target{0, 25, 720, 805};

    X11FrameKeeper keeper{queue,
                          [this](xcb_window_t, const XRect& t) -> std::optional<bool> {
                              if (gone) return std::nullopt;
                              return at.x == t.x && at.y == t.y && at.width == t.width &&
                                     at.height == t.height;
                          },
                          [this](xcb_window_t window, const XRect& t) {
                              writes.push_back(t);
                              if (managerObeys) at = t;
                              // What the program does on every write, rewrites included.
                              keeper.written(window, t);
                              return true;
                          },
                          [this](const std::string& line) { log.push_back(line); },
                          {}};

    // The drag's own write, right after the release: the window is where it was sent.
    void dragWrites() {
        keeper.buttonPressed();
        keeper.buttonReleased();
        at = target;
        keeper.written(kWindow, target);
    }

    SimMainQueue queue;
    XRect at{0, 25, 102, 124};
    bool managerObeys = true;
    bool gone = false;
    std::vector<XRect> writes;
    std::vector<std::string> log;
};

TEST_F(X11FrameKeeperTest, AResultThatHoldsIsNeverWrittenAgain) {
    dragWrites();
    queue.runUntilIdle();
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(X11FrameKeeperTest, TheManagersLateEndOfMoveIsUndoneOnce) {
    dragWrites();
    // The manager's end of its move comes after the write: the old size at the new place.
    at = XRect{0, 25, 102, 124};
    queue.runUntilIdle();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].width, 720);
    EXPECT_TRUE(log.empty());
}

TEST_F(X11FrameKeeperTest, AManagerThatKeepsRefusingGetsOneLogLineAndNoLoop) {
    dragWrites();
    managerObeys = false;
    at = XRect{0, 25, 102, 124};
    queue.runUntilIdle();
    EXPECT_EQ(writes.size(), size_t(X11FrameKeeper::kMaxRewrites));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("keeps window 0x400001 away"), std::string::npos) << log[0];
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(X11FrameKeeperTest, NothingIsKeptOnceTheUserPressesAgainOrTheWindowIsGone) {
    dragWrites();
    at = XRect{300, 300, 720, 805};
    // The user takes the window again before the first look.
    keeper.buttonPressed();
    queue.runUntilIdle();
    EXPECT_TRUE(writes.empty());

    dragWrites();
    gone = true;
    queue.runUntilIdle();
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(log.empty());
}

// Shortcuts and the menu write with no drag before them: no manager's move to race with.
TEST_F(X11FrameKeeperTest, AWriteWithNoReleaseBeforeItIsNotKept) {
    at = XRect{1, 2, 3, 4};
    keeper.written(kWindow, target);
    queue.runUntilIdle();
    EXPECT_TRUE(writes.empty());
}

}  // namespace
}  // namespace kestro
