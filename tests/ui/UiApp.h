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
    static QApplication instance(argc, argv);
    return instance;
}

}  // namespace kestro
