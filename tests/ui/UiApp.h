#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace kestro {

// The one QApplication of the UI tests, on the offscreen platform unless told otherwise.
//
// It goes when the tests are over, before the program's exit: Qt's own global objects first used
// after it was made (the input device list, once a widget took keyboard or pointer input) are
// gone by the time static objects are destroyed, and the application reaches them as it goes.
inline QApplication& uiApp() {
    static int argc = 1;
    static char name[] = "kestro_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = nullptr;
    if (!instance) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        instance = new QApplication(argc, argv);
        struct Teardown : ::testing::Environment {
            void TearDown() override {
                delete instance;
                instance = nullptr;
            }
        };
        ::testing::AddGlobalTestEnvironment(new Teardown);
    }
    return *instance;
}

}  // namespace kestro
