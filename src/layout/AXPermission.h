#pragma once

#include <optional>
#include <string>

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
    // Who is in the way, when the obstacle is another program.
    static std::optional<ObstacleHolder> obstacleHolder();
    // The obstacle in a few plain words with what to do, for the command line and the log;
    // `holder` is who is in the way (obstacleHolder()).
    static std::string describe(WindowControlObstacle obstacle,
                                const std::optional<ObstacleHolder>& holder = std::nullopt);
    // Opens the desktop's page about granting window control, or else Kestro's own help page on
    // it in the interface language.
    static void openSystemSettings();
    // Hands the instance over to a new start of this program and ends once that one answers.
    // When it cannot be started, or does not answer within 5 s, this one takes the instance
    // back and keeps running: a restart never leaves no Kestro at all.
    static void relaunchApp();
};

}  // namespace kestro
