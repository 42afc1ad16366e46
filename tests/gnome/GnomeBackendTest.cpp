// Kestro on GNOME's Wayland session: a headless GNOME Shell with Xwayland and Kestro's extension,
// real Qt 6 clients on Wayland and on Xwayland, the real kestro program, results read back
// through the Shell itself.
#include <gtest/gtest.h>

#include <filesystem>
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
constexpr uint32_t kControl = 0xffe3, kAlt = 0xffe9, kSuper = 0xffeb, kRight = 0xff53;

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

    // Another program on the session bus cannot drive the extension: it neither moves a window
    // nor reads the windows' titles.
    const std::string id = rig_->window("xwayland-window")->id;
    EXPECT_FALSE(rig_->busCall(
        {"--dest", "io.kestro.Shell", "--object-path", "/io/kestro/Shell", "--method",
         "io.kestro.Shell.Apply",
         R"([{"op":"frame","id":")" + id + R"(","x":0,"y":32,"width":300,"height":300}])"}));
    EXPECT_FALSE(rig_->busCall({"--dest", "io.kestro.Shell", "--object-path", "/io/kestro/Shell",
                                "--method", "io.kestro.Shell.Snapshot"}));
    EXPECT_EQ(settledFrame("xwayland-window", {720, 32, 720, 434}), (Frame{720, 32, 720, 434}));

    const auto directory = rig_->directory();
    rig_.reset();
    EXPECT_TRUE(processesUsing(directory).empty()) << "processes left behind";
}

// Kestro run from its build tree on a GNOME without its extension: it installs the extension for
// the user and says it loads at the next login; after a new login it works.
TEST_F(GnomeWorld, InstalledExtensionWorksAfterTheNextLogin) {
    ASSERT_TRUE(start({1440, 900, 1, false})) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    EXPECT_NE(rig_->kestroLog().find("loads it at the next login"), std::string::npos)
        << rig_->kestroLog();
    ASSERT_TRUE(rig_->newLogin()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("after-login", true)) << rig_->error();
    ASSERT_EQ(rig_->runKestro({"left-half"}), 0);
    const Frame half = expectedRegion("left-half", kWorkArea);
    EXPECT_EQ(settledFrame("after-login", half), half);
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

// A maximised window is laid out too; restore puts a window back.
TEST_F(GnomeWorld, MaximisedAndRestoredWindows) {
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

    // Kestro checks a frame once more a moment after setting it, and may set it again then: the
    // user's maximise is repeated until it holds.
    bool maximised = false;
    for (int attempt = 0; attempt < 3 && !maximised; ++attempt) {
        ASSERT_TRUE(rig_->setState("window", "maximized")) << rig_->error();
        maximised = waitUntil(
            [&] {
                auto w = rig_->window("window");
                return w && w->maximized && w->frame == kWorkArea;
            },
            1s);
    }
    ASSERT_TRUE(maximised) << rig_->window("window")->frame;
    ASSERT_EQ(rig_->runKestro({"left-half"}), 0);
    const Frame half = expectedRegion("left-half", kWorkArea);
    EXPECT_EQ(settledFrame("window", half), half)
        << (rig_->window("window")->maximized ? "maximised\n" : "") << rig_->kestroLog();
    EXPECT_FALSE(rig_->window("window")->maximized);
}

// A client that, just after leaving the maximised state, takes new sizes without drawing them and
// then ignores the size it believes it has (a busy Qt client does): laid out from maximised, it
// still ends exactly on the half, asked once more for another size first.
TEST_F(GnomeWorld, AWindowThatDoesNotDrawItsNewSizeIsAskedAgain) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startStubbornWindow("stubborn")) << rig_->error();
    ASSERT_TRUE(rig_->setState("stubborn", "maximized")) << rig_->error();
    ASSERT_TRUE(waitUntil([&] {
        auto w = rig_->window("stubborn");
        return w && w->maximized && w->frame == kWorkArea;
    })) << rig_->window("stubborn")->frame;
    ASSERT_EQ(rig_->runKestro({"left-half"}), 0);
    const Frame half = expectedRegion("left-half", kWorkArea);
    EXPECT_EQ(settledFrame("stubborn", half), half) << rig_->kestroLog();
    EXPECT_FALSE(rig_->window("stubborn")->maximized);
}

// The ignore list names applications by their id: a Qt program's is its own name, on Wayland
// (its app id) and on Xwayland (its class) alike. Ignored windows stay where they are.
TEST_F(GnomeWorld, IgnoredApplicationsAreLeftAlone) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro(R"({"ignoredBundleIDs": ["kestro_test_window"]})"))
        << rig_->error();
    for (const bool wayland : {true, false}) {
        const std::string caption = wayland ? "ignored-wayland" : "ignored-x";
        ASSERT_TRUE(rig_->startWindow(caption, wayland)) << rig_->error();
        const auto before = rig_->window(caption);
        ASSERT_TRUE(before);
        std::string err;
        EXPECT_EQ(rig_->runKestro({"left-half"}, &err), 1) << caption;
        EXPECT_NE(err.find("window ignored"), std::string::npos) << err;
        EXPECT_EQ(rig_->window(caption)->frame, before->frame);
    }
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

// A title-bar drag into the top-left corner with the virtual pointer snaps the window to the
// top-left quarter and nothing else: on an Xwayland window the Shell decorates and on a Qt
// Wayland window that draws its own title bar. GNOME's own edge tiling is on, as GNOME ships.
TEST_F(GnomeWorld, TitleBarDragIntoACornerSnapsOnce) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const Frame quarter = expectedRegion("top-left", kWorkArea);
    for (const bool wayland : {false, true}) {
        const std::string caption = wayland ? "wayland-dragged" : "xwayland-dragged";
        ASSERT_TRUE(rig_->startWindow(caption, wayland)) << rig_->error();
        const Frame start{500, 300, 620, 400};
        ASSERT_TRUE(rig_->placeWindow(caption, start)) << rig_->error();
        // Grabbed by the middle of the title bar, pulled into the corner in steps.
        const double grabX = start.x + start.width / 2.0, grabY = start.y + 12;
        ASSERT_TRUE(rig_->movePointer(grabX, grabY)) << rig_->error();
        ASSERT_TRUE(rig_->pointerButton(true)) << rig_->error();
        for (int step = 1; step <= 10; ++step) {
            const double t = step / 10.0;
            ASSERT_TRUE(rig_->movePointer(grabX * (1 - t), grabY * (1 - t))) << rig_->error();
        }
        // Held in the corner: Kestro's preview over the quarter, the Shell's own one hidden.
        std::optional<GnomeRig::Previews> shown;
        EXPECT_TRUE(waitUntil([&] {
            shown = rig_->previews();
            return shown && shown->kestro == quarter;
        })) << caption;
        EXPECT_TRUE(shown && !shown->shell) << caption << ": GNOME's tile preview shows too";
        EXPECT_TRUE(rig_->screenshot(std::filesystem::path(KESTRO_SCREENSHOT_DIR) /
                                     ("drag-" + caption + ".png")))
            << rig_->error();
        ASSERT_TRUE(rig_->pointerButton(false)) << rig_->error();
        EXPECT_EQ(settledFrame(caption, quarter), quarter) << caption << "\n" << rig_->kestroLog();
        auto w = rig_->window(caption);
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->maximized) << caption;
        EXPECT_FALSE(rig_->previews()->kestro) << "the preview goes with the release";
    }
}

}  // namespace
}  // namespace kestro::gnometest
