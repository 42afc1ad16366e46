#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Rect.h"

namespace kestro {

// A rectangle in KWin's global coordinates (logical pixels, origin top-left, y downwards).
struct KRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    friend bool operator==(const KRect&, const KRect&) = default;
};

// What the script last reported of KWin: the outputs with their work areas, the windows in
// stacking order (bottom first), the active window and the pointer. Kestro reads only this
// mirror; the script sends a fresh one whenever something in it changes.
struct KWinState {
    struct Output {
        std::string name;
        KRect geometry;
        KRect workArea;  // KWin's MaximizeArea: the output minus panels and docks
    };
    enum class Kind { normal, dock, desktop, other };
    struct Window {
        std::string id;  // KWin's internal id, stable for the window's life
        int pid = 0;
        std::string desktopFile;  // the application's desktop file name, if it says
        std::string resourceClass;
        std::string caption;
        KRect frame;
        Kind kind = Kind::other;
        bool minimized = false;
        bool fullScreen = false;
        bool wayland = false;  // a Wayland client, not Xwayland
    };

    std::vector<Output> outputs;  // the first is the primary one
    std::vector<Window> windows;  // stacking order, bottom first
    std::string active;           // id of the active window, empty when none
    int activeOutput = 0;
    double cursorX = 0, cursorY = 0;
    // The script's count of changes when it took this snapshot: answers prepared from it hold
    // while the script's count is still the same.
    long long version = 0;

    // None when the text is not a snapshot the script sends.
    static std::optional<KWinState> parse(const std::string& json);

    const Window* window(const std::string& id) const;
    const Window* activeWindow() const { return window(active); }
    // Top-left of the primary output: the origin of the app's window coordinates.
    double originX() const { return outputs.empty() ? 0 : outputs.front().geometry.x; }
    double originY() const { return outputs.empty() ? 0 : outputs.front().geometry.y; }
    // The topmost shown window under a point in KWin's coordinates, docks and desktop included.
    const Window* windowAt(double x, double y) const;
};

// The application a window belongs to, as the ignore list names it: its desktop file name
// without ".desktop" when it has one, else its class.
std::string applicationIdentifier(const KWinState::Window& window);

}  // namespace kestro
