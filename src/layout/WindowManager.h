#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "layout/AXFrame.h"
#include "layout/AXWindow.h"
#include "layout/LayoutAction.h"
#include "layout/WindowAction.h"
#include "platform/Rect.h"
#include "platform/Screens.h"

namespace kestro {

class Platform;

// Carries out every window command: checks that windows may be controlled, finds the target
// window, leaves ignored applications alone, picks the screen and writes the frame.
class WindowManager {
public:
    // The frame a window had before its application's windows were first laid out.
    struct RestoreRecord {
        int32_t pid = 0;
        Rect original;  // top-left-origin coordinates, as read
        friend bool operator==(const RestoreRecord&, const RestoreRecord&) = default;
    };

    // What became of a command. The menu and the shortcuts stay silent when nothing happened;
    // the command line says why.
    enum class Outcome {
        done,              // the window was laid out, or will be once it has left its state
        noWindowManager,   // windows may not be controlled (the desktop was asked to prompt)
        noActiveWindow,    // no window to act on, or it went away under the command
        windowIgnored,     // its application is on the ignore list
        noDisplay,         // no display to lay it out on
        nothingToRestore,  // no frame saved for the window's application
        onlyOneDisplay,    // a display move with a single display
    };
    // A short English reason for an outcome other than `done`, for the command line.
    static const char* reason(Outcome outcome);

    static WindowManager& shared();

    // `screen` matters only for layout actions; without one the window's own screen is used.
    Outcome perform(const WindowAction& action, std::optional<Screen> screen);
    Outcome apply(LayoutAction action, std::optional<Screen> screen);

    // What perform() would write for the action now, worked out without writing anything or
    // keeping a frame to restore: the window and its new frame. None where the command would do
    // more than write one frame, or nothing (an ignored window, one that has to leave the
    // minimised or full-screen state first, nothing to restore).
    struct Plan {
        AXWindow window;
        AXFrame frame;
    };
    std::optional<Plan> plan(const WindowAction& action) const;

    const std::optional<RestoreRecord>& restoreRecord() const { return restoreRecord_; }

private:
    friend class Platform;
    WindowManager() = default;

    // True when windows may be controlled; otherwise asks the desktop to prompt.
    static bool permissionGate();
    static bool isIgnored(const AXWindow& window);
    Outcome restore();
    Outcome moveToDisplay(bool forward);
    // The screen a layout of the window uses: its own, else the pointer's, else the main one.
    static std::optional<Screen> layoutScreen(const AXWindow& window);
    // The window's frame on the next (previous) display, or why there is none.
    static std::variant<Outcome, AXFrame> displayMove(const AXWindow& window, bool forward);

    std::optional<RestoreRecord> restoreRecord_;
};

}  // namespace kestro
