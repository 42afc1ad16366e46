#pragma once

namespace kestro {

// Whether windows of other applications can be controlled, and the two remedies.
struct AXPermission {
    // True when another application's window-access data can be read right now. Independent of
    // the platform's trust flag; callers accept either.
    static bool canControlWindows();
    // The test every caller makes: the platform's trust flag, else (only then) the probe above.
    static bool isGranted();
    // Opens the desktop's page about granting window control, or else Kestro's own help page on
    // it in the interface language.
    static void openSystemSettings();
    // Starts a new instance of this program and ends this one 0.5 s later, even when the start
    // failed.
    static void relaunchApp();
};

}  // namespace kestro
