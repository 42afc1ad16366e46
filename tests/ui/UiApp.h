#pragma once

#include <QApplication>
#include <cstdlib>

namespace kestro {

// The one QApplication of the UI tests, on the offscreen platform unless told otherwise.
inline QApplication& uiApp() {
    static int argc = 1;
    static char name[] = "kestro_ui_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: at exit, Qt's own global objects first used after this one (the input
    // device list, once a widget took keyboard or pointer input) are already gone, and tearing
    // the application down then would reach them.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace kestro
