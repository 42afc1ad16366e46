#pragma once

#include "platform/Accessibility.h"

namespace kestro {

// Whether windows of other applications can be controlled, and the two remedies.
struct AXPermission {
    // True when another application's window-access data can be read right now. Independent of
    // the platform's trust flag; callers accept either.
    static bool canControlWindows();
    // The test every caller makes: the platform's trust flag, else (only then) the probe above.
    static bool isGranted();
    // What keeps window control away, as the desktop tells it; `none` whenever isGranted().
    static WindowControlObstacle obstacle();
    // The obstacle in a few plain words with what to do, for the command line and the log.
    static const char* describe(WindowControlObstacle obstacle);
    // Opens the desktop's page about granting window control, or else Kestro's own help page on
    // it in the interface language.
    static void openSystemSettings();
    // Hands the instance over to a new start of this program and ends once that one answers.
    // When it cannot be started, or does not answer within 5 s, this one takes the instance
    // back and keeps running: a restart never leaves no Kestro at all.
    static void relaunchApp();
};

}  // namespace kestro
