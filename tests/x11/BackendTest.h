#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RigTest.h"
#include "platform/x11/X11Platform.h"

namespace kestro::x11test {

// The X11 backend in this process, on the rig's X server, with a window manager but no kestro:
// for what the server says about the backend's own windows and answers.
class BackendTest : public RigTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start({kWidth, kHeight})); }

    // An X server with `monitors` (as xrandr's --setmonitor takes them; none for one monitor),
    // the window manager, and the backend with Qt's interface scaled by `qtScale`. Call under
    // ASSERT_NO_FATAL_FAILURE.
    void start(X11Rig::Options options, const std::vector<std::string>& monitors = {},
               double qtScale = 1, WindowManagerKind wm = WindowManagerKind::openbox) {
        X11Rig& rig = makeRig(options);
        ASSERT_TRUE(rig.startServer()) << rig.error();
        if (!monitors.empty()) {
            ASSERT_TRUE(rig.setMonitors(monitors)) << rig.error();
        }
        ASSERT_TRUE(rig.startWindowManager(wm)) << rig.error();
        startBackend(qtScale);
    }

    // The backend on the running server of the rig, with Qt's interface scaled by `qtScale`.
    // Call under ASSERT_NO_FATAL_FAILURE.
    void startBackend(double qtScale = 1) {
        setenv("DISPLAY", rig_->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (qtScale != 1) setenv("QT_SCALE_FACTOR", std::to_string(qtScale).c_str(), 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        platform_ = X11Platform::create();
        ASSERT_TRUE(platform_);
    }

    void TearDown() override {
        platform_.reset();
        app_.reset();
        unsetenv("QT_SCALE_FACTOR");
        RigTest::TearDown();
    }

    // Lets Qt handle what arrived while waiting for the condition.
    bool pumpUntil(const std::function<bool()>& condition) {
        return waitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    int argc_ = 1;
    char name_[16] = "kestro_x11";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<X11Platform> platform_;
};

}  // namespace kestro::x11test
