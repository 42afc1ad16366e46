#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include "ExpectedGeometry.h"
#include "Shortcuts.h"
#include "X11Rig.h"

namespace kestro::x11test {

// Base of the X11 tests: owns the rig and, when a test fails, shows what kestro logged.
class RigTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure() && rig_) {
            std::cerr << "---- kestro's log ----\n"
                      << rig_->kestroLog() << "----------------------\n";
            if (!rig_->error().empty()) std::cerr << "rig: " << rig_->error() << "\n";
        }
        rig_.reset();
    }

    X11Rig& makeRig(X11Rig::Options options = {}) {
        rig_ = std::make_unique<X11Rig>(options);
        return *rig_;
    }

    static constexpr int kWidth = 1440, kHeight = 900, kTopDock = 25, kBottomDock = 70;
    static constexpr Frame kWorkArea{0, kTopDock, kWidth, kHeight - kTopDock - kBottomDock};

    // Xvfb 1440x900 with openbox, a 25-pixel dock at the top and a 70-pixel one at the bottom,
    // and kestro. Call under ASSERT_NO_FATAL_FAILURE.
    void startOpenboxDesktop(std::optional<std::string> defaults = std::nullopt,
                             bool waitForHotKeys = true) {
        X11Rig& rig = makeRig();
        ASSERT_TRUE(rig.startServer()) << rig.error();
        ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
        ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
        ASSERT_TRUE(rig.startKestro(defaults, waitForHotKeys)) << rig.error();
    }

    xcb_window_t startXlogo() {
        xcb_window_t window = rig_->startClient({"xlogo"}, "xlogo");
        EXPECT_NE(window, XCB_NONE) << rig_->error();
        return window;
    }

    void press(const std::string& action) {
        const Shortcut& s = shortcut(action);
        rig_->press(s.keysym, s.modifiers);
    }

    // Waits for the window's visible frame to become `expected`; on a timeout the last frame seen
    // comes back for the failure message.
    ::testing::AssertionResult frameBecomes(xcb_window_t window, const Frame& expected,
                                            std::chrono::milliseconds timeout = 3s) {
        std::optional<Frame> seen;
        bool ok = waitUntil(
            [&] {
                seen = rig_->visibleFrame(window);
                return seen && *seen == expected;
            },
            timeout);
        if (ok) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "expected " << expected << ", window is ";
        if (seen)
            failure << *seen;
        else
            failure << "gone";
        return failure;
    }

    std::unique_ptr<X11Rig> rig_;
};

}  // namespace kestro::x11test
