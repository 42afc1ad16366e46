#pragma once

#include <cstdlib>
#include <memory>
#include <optional>

#include "RigTest.h"
#include "TrayPanel.h"

namespace kestro::x11test {

// Base of the tests that go through the tray: Xvfb, a window manager, a tint2 tray along the
// bottom and kestro, which a user reaches by clicking its icon.
class TrayDesktopTest : public RigTest {
protected:
    static constexpr int kPanelHeight = 30;

    // With the trace on, kestro says what its menu shows and where the controls of its settings
    // window are. Call under ASSERT_NO_FATAL_FAILURE.
    void startTrayDesktop(WindowManagerKind wm) {
        setenv("KESTRO_TRACE", "1", 1);
        X11Rig& rig = makeRig();
        ASSERT_TRUE(rig.startServer()) << rig.error();
        ASSERT_TRUE(rig.startWindowManager(wm)) << rig.error();
        panel_ = std::make_unique<TrayPanel>(rig);
        ASSERT_TRUE(panel_->start(kPanelHeight)) << panel_->error();
        ASSERT_TRUE(rig.startKestro()) << rig.error();
        unsetenv("KESTRO_TRACE");
    }
    void TearDown() override {
        panel_.reset();
        RigTest::TearDown();
    }

    // Left click on the tray icon, as a user opens the menu.
    void openMenu() {
        std::optional<Frame> icon;
        ASSERT_TRUE((icon = panel_->waitForIcon())) << "kestro's icon never appeared in the tray";
        ASSERT_TRUE(panel_->click(icon->x + icon->width / 2, icon->y + icon->height / 2));
        ASSERT_TRUE(waitUntil([&] { return panel_->openMenu().has_value(); }))
            << "no menu after a click on the icon";
    }

    std::unique_ptr<TrayPanel> panel_;
};

}  // namespace kestro::x11test
