#pragma once

#include <cstdint>
#include <optional>

#include "layout/LayoutAction.h"
#include "layout/WindowAction.h"
#include "platform/Rect.h"
#include "platform/Screens.h"

namespace kestro {

class AXWindow;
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

    static WindowManager& shared();

    // `screen` matters only for layout actions; without one the window's own screen is used.
    void perform(const WindowAction& action, std::optional<Screen> screen);
    void apply(LayoutAction action, std::optional<Screen> screen);

    const std::optional<RestoreRecord>& restoreRecord() const { return restoreRecord_; }

private:
    friend class Platform;
    WindowManager() = default;

    // True when windows may be controlled; otherwise asks the desktop to prompt.
    static bool permissionGate();
    static bool isIgnored(const AXWindow& window);
    void restore();
    void moveToDisplay(bool forward);

    std::optional<RestoreRecord> restoreRecord_;
};

}  // namespace kestro
