#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Files.h"
#include "KestroWindows.h"
#include "TrayDesktopTest.h"

namespace kestro::x11test {
namespace {

class TrayTest : public TrayDesktopTest, public ::testing::WithParamInterface<WindowManagerKind> {
protected:
    void choose(const std::string& direction, int steps) {
        for (int i = 0; i < steps; ++i) ASSERT_TRUE(panel_->key(direction));
        ASSERT_TRUE(panel_->key("Return"));
        ASSERT_TRUE(waitUntil([&] { return !panel_->openMenu().has_value(); }))
            << "the menu stayed open";
    }
    std::string defaultsFile() {
        return readFile(rig_->directory() / "kestro-home/.config/kestro/defaults.json");
    }
};

// The whole way through the tray as a user takes it: the icon sits in the panel, a left click
// opens the menu, a command reaches the window that was active, the ignore row puts its
// application on the list (and the shortcuts then leave it alone), and the rows' keys act while
// the menu is open.
TEST_P(TrayTest, MenuFromTheTrayDrivesTheActiveWindow) {
    ASSERT_NO_FATAL_FAILURE(startTrayDesktop(GetParam()));
    X11Rig& rig = *rig_;
    // The application's desktop entry, as a package installs one: the ignore row names it so.
    const auto applications = rig.directory() / "kestro-home/.local/share/applications";
    std::filesystem::create_directories(applications);
    writeFile(applications / "org.example.Logo.desktop",
              "[Desktop Entry]\nType=Application\nName=Logo Viewer\nName[de]=Logobetrachter\n"
              "Exec=xlogo\nStartupWMClass=XLogo\n");
    const xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE);
    const auto area = rig.cardinals(rig.root(), "_NET_WORKAREA");
    ASSERT_GE(area.size(), 4u);
    const Frame workArea{int(area[0]), int(area[1]), int(area[2]), int(area[3])};
    EXPECT_EQ(workArea.height, kHeight - kPanelHeight) << "the panel reserves its strip";

    auto icon = panel_->icon();
    ASSERT_TRUE((icon = panel_->waitForIcon()));
    EXPECT_GE(icon->y, kHeight - kPanelHeight) << "the icon is embedded in the panel";
    // tint2's panel is dark and names no colour for its icons: the icon is drawn light on it,
    // once it sits in the panel.
    std::pair<int, int> brightAndDark;
    EXPECT_TRUE(waitUntil([&] {
        brightAndDark = panel_->brightAndDark(*icon);
        return brightAndDark.first > icon->width * 4 && brightAndDark.second > 0;
    })) << "the icon does not stand out on the dark panel: "
        << brightAndDark.first << " bright pixels, " << brightAndDark.second << " dark";

    ASSERT_NO_FATAL_FAILURE(openMenu());
    EXPECT_TRUE(rig.waitForKestroLog("Kestro: menu shown with 31 rows, 18 commands"))
        << rig.kestroLog();
    // The first row: Left Half.
    ASSERT_NO_FATAL_FAILURE(choose("Down", 1));
    EXPECT_TRUE(frameBecomes(window, expectedRegion("leftHalf", workArea, kHeight)));

    // Counting up from Quit: About, Help, Settings, then the ignore row.
    ASSERT_NO_FATAL_FAILURE(openMenu());
    EXPECT_TRUE(rig.waitForKestroLog("| Ignore Logo Viewer |")) << rig.kestroLog();
    ASSERT_NO_FATAL_FAILURE(choose("Up", 5));
    ASSERT_TRUE(waitUntil([&] { return defaultsFile().find("XLogo") != std::string::npos; }))
        << defaultsFile();
    const auto before = rig.visibleFrame(window);
    press("rightHalf");
    EXPECT_TRUE(staysTrue([&] { return rig.visibleFrame(window) == before; }, 600ms))
        << "an ignored application's window was moved";

    // The rows' keys act while the menu is open: Ctrl+, opens the settings window, Ctrl+Q quits.
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_TRUE(panel_->key("ctrl+comma"));
    EXPECT_TRUE(waitUntil([&] { return kestroWindowTitled(rig, "Kestro Settings") != XCB_NONE; }))
        << "Ctrl+, in the open menu did not open the settings window";
    EXPECT_TRUE(waitUntil([&] { return !panel_->openMenu().has_value(); }));
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_TRUE(panel_->key("ctrl+q"));
    ASSERT_TRUE(rig.kestro().waitForExit(5s)) << "Ctrl+Q in the open menu did not end kestro";
    const auto status = rig.kestro().waitStatus();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A tray host that names a colour for its icons gets it, also when it names another later.
using TrayColourTest = TrayDesktopTest;

TEST_F(TrayColourTest, IconTakesTheColourThePanelAsksFor) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    TrayPanel panel(rig);
    ASSERT_TRUE(panel.start(kPanelHeight)) << panel.error();
    ASSERT_TRUE(panel.publishForeground(0xffff, 0x8000, 0)) << "no tray owner";
    ASSERT_TRUE(rig.startKestro()) << rig.error();
    std::optional<Frame> icon;
    ASSERT_TRUE((icon = panel.waitForIcon()));
    EXPECT_TRUE(waitUntil([&] { return panel.pixelsOf(*icon, 255, 128, 0) > icon->width * 4; }))
        << "the icon is not in the panel's orange";
    // A panel sets its colours anew when its theme changes (MATE's does once its theme is
    // loaded): the icon follows.
    ASSERT_TRUE(panel.publishForeground(0, 0xffff, 0));
    EXPECT_TRUE(waitUntil([&] { return panel.pixelsOf(*icon, 0, 255, 0) > icon->width * 4; }))
        << "the icon did not take the panel's new green";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TrayTest,
                         ::testing::Values(WindowManagerKind::openbox, WindowManagerKind::xfwm4),
                         [](const auto& test) {
                             return test.param == WindowManagerKind::openbox ? "openbox" : "xfwm4";
                         });

}  // namespace
}  // namespace kestro::x11test
