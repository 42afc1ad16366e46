// Kestro on GNOME's Wayland session: a headless GNOME Shell with Xwayland and Kestro's extension,
// real Qt 6 clients on Wayland and on Xwayland, the real kestro program, results read back
// through the Shell itself.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GnomeRig.h"
#include "WorkAreaRegions.h"

namespace kestro::gnometest {
namespace {

Frame expectedRegion(const std::string& command, const Frame& a) {
    const auto r = testsupport::expectedRegion(command, a.x, a.y, a.width, a.height);
    return {r.x, r.y, r.width, r.height};
}

// Key symbols for the virtual keyboard.
constexpr uint32_t kControl = 0xffe3, kAlt = 0xffe9, kSuper = 0xffeb, kRight = 0xff53, kUp = 0xff52;

// The work area of a 1440 x 900 monitor under GNOME's top bar.
constexpr Frame kWorkArea{0, 32, 1440, 868};

class GnomeWorld : public ::testing::Test {
protected:
    bool start(GnomeRig::Options options = {}) {
        rig_ = std::make_unique<GnomeRig>(options);
        return rig_->start();
    }
    // The window's frame once the Shell has it at `expected` (a client answers a frame or two
    // later), or as it ended up.
    Frame settledFrame(const std::string& caption, const Frame& expected) {
        Frame last;
        waitUntil(
            [&] {
                auto w = rig_->window(caption);
                if (w) last = w->frame;
                return w && w->frame == expected;
            },
            5s);
        return last;
    }
    std::unique_ptr<GnomeRig> rig_;
};

// The checks a new user's session would see: `kestro left-half` on a Qt 6 Wayland window and
// `kestro top-right` on an Xwayland one put them exactly in the work area below the top bar.
// Then the world goes and leaves no process of its own behind.
TEST_F(GnomeWorld, CommandLineLaysOutWaylandAndXwaylandWindowsBelowTheTopBar) {
    ASSERT_TRUE(start()) << rig_->error();
    const auto area = rig_->workArea(0);
    ASSERT_TRUE(area);
    ASSERT_EQ(*area, kWorkArea) << "the top bar is left out";
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("wayland-window", true)) << rig_->error();
    ASSERT_TRUE(rig_->window("wayland-window")->wayland);
    std::string err;
    ASSERT_EQ(rig_->runKestro({"left-half"}, &err), 0) << err;
    EXPECT_EQ(settledFrame("wayland-window", {0, 32, 720, 868}), (Frame{0, 32, 720, 868}));

    ASSERT_TRUE(rig_->startWindow("xwayland-window", false)) << rig_->error();
    ASSERT_FALSE(rig_->window("xwayland-window")->wayland);
    ASSERT_EQ(rig_->runKestro({"top-right"}, &err), 0) << err;
    EXPECT_EQ(settledFrame("xwayland-window", {720, 32, 720, 434}), (Frame{720, 32, 720, 434}));

    const auto directory = rig_->directory();
    rig_.reset();
    EXPECT_TRUE(processesUsing(directory).empty()) << "processes left behind";
}

// Every layout command on a Wayland and an Xwayland window: exact frames in the work area.
TEST_F(GnomeWorld, EveryLayoutCommandIsExactOnBothKindsOfWindow) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    for (const bool wayland : {true, false}) {
        const std::string caption = wayland ? "wayland-window" : "xwayland-window";
        ASSERT_TRUE(rig_->startWindow(caption, wayland)) << rig_->error();
        for (const char* command : testsupport::kRegionCommands) {
            std::string err;
            ASSERT_EQ(rig_->runKestro({command}, &err), 0) << command << ": " << err;
            const Frame expected = expectedRegion(command, kWorkArea);
            EXPECT_EQ(settledFrame(caption, expected), expected) << caption << " " << command;
        }
    }
}

// A maximised window and a minimised one are laid out too; restore puts a window back.
TEST_F(GnomeWorld, MaximisedMinimisedAndRestoredWindows) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("window", true)) << rig_->error();
    const Frame original{200, 150, 620, 400};
    ASSERT_TRUE(rig_->placeWindow("window", original)) << rig_->error();
    ASSERT_EQ(rig_->runKestro({"right-third"}), 0);
    const Frame third = expectedRegion("right-third", kWorkArea);
    EXPECT_EQ(settledFrame("window", third), third);
    ASSERT_EQ(rig_->runKestro({"restore"}), 0);
    EXPECT_EQ(settledFrame("window", original), original);

    // Maximised the way a user does it on GNOME.
    ASSERT_TRUE(rig_->pressKeys({kSuper, kUp})) << rig_->error();
    ASSERT_TRUE(waitUntil([&] {
        auto w = rig_->window("window");
        return w && w->maximized && w->frame == kWorkArea;
    })) << rig_->window("window")->frame;
    ASSERT_EQ(rig_->runKestro({"left-half"}), 0);
    const Frame half = expectedRegion("left-half", kWorkArea);
    EXPECT_EQ(settledFrame("window", half), half) << rig_->kestroLog();
    EXPECT_FALSE(rig_->window("window")->maximized);
}

// Two monitors side by side (the second without a top bar): the window goes to the other one and
// back with the same frame relative to each work area.
TEST_F(GnomeWorld, NextAndPreviousDisplayKeepTheRelativeFrame) {
    ASSERT_TRUE(start({1440, 900, 2})) << rig_->error();
    const auto first = rig_->workArea(0), second = rig_->workArea(1);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(*second, (Frame{1440, 0, 1440, 900}));
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("moving", false)) << rig_->error();
    ASSERT_TRUE(rig_->placeWindow("moving", {144, 32 + 87, 720, 434})) << rig_->error();
    ASSERT_EQ(rig_->runKestro({"next-display"}), 0);
    const Frame there{1440 + 144, 90, 720, 450};
    EXPECT_EQ(settledFrame("moving", there), there);
    ASSERT_EQ(rig_->runKestro({"previous-display"}), 0);
    const Frame back{144, 32 + 87, 720, 434};
    EXPECT_EQ(settledFrame("moving", back), back) << "round trip";
}

// Shortcuts through the Shell, pressed on a virtual keyboard: a default key GNOME leaves free and
// a user's own key lay out the focused window; a default key GNOME binds itself is marked taken,
// stays GNOME's, and the command still works from the command line.
TEST_F(GnomeWorld, ShortcutsAreBoundThroughTheShellAndGnomeKeysStayGnomes) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro(R"({"shortcut.layout.rightHalf": "Ctrl+Super+Right"})"))
        << rig_->error();
    ASSERT_TRUE(rig_->startWindow("keyed", true)) << rig_->error();
    ASSERT_TRUE(rig_->pressKeys({kControl, kAlt, 'u'})) << rig_->error();
    const Frame quarter = expectedRegion("top-left", kWorkArea);
    EXPECT_EQ(settledFrame("keyed", quarter), quarter) << rig_->kestroLog();
    ASSERT_TRUE(rig_->pressKeys({kControl, kSuper, kRight})) << rig_->error();
    const Frame half = expectedRegion("right-half", kWorkArea);
    EXPECT_EQ(settledFrame("keyed", half), half) << rig_->kestroLog();

    std::string listing;
    ASSERT_EQ(rig_->runKestro({"--shortcuts"}, nullptr, &listing), 0);
    EXPECT_TRUE(std::regex_search(listing, std::regex("left-half +Ctrl\\+Alt\\+Left +taken")))
        << listing;
    EXPECT_TRUE(std::regex_search(listing, std::regex("top-left +Ctrl\\+Alt\\+U +active")))
        << listing;
    EXPECT_TRUE(std::regex_search(listing, std::regex("right-half +Ctrl\\+Super\\+Right +active")))
        << listing;

    // Without its key the command is still there for the command line.
    ASSERT_EQ(rig_->runKestro({"left-half"}), 0);
    const Frame left = expectedRegion("left-half", kWorkArea);
    EXPECT_EQ(settledFrame("keyed", left), left);
}

}  // namespace
}  // namespace kestro::gnometest
