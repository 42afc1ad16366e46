#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Rect.h"

namespace kestro {

// A rectangle in the compositor's global coordinates (logical pixels, origin top-left, y
// downwards).
struct MirrorRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    friend bool operator==(const MirrorRect&, const MirrorRect&) = default;
};

// What the compositor's side (KWin's script, GNOME Shell's extension) last reported: the
// outputs with their work areas, the windows in stacking order (bottom first), the active window
// and the pointer. Kestro reads only this mirror; the script sends a fresh one whenever something
// in it changes.
struct DesktopMirror {
    struct Output {
        std::string name;
        MirrorRect geometry;
        MirrorRect workArea;  // the output minus panels, docks and the top bar
    };
    enum class Kind { normal, dock, desktop, other };
    struct Window {
        std::string id;  // the compositor's id, stable for the window's life
        int pid = 0;
        std::string desktopFile;  // the application's desktop file name, if it says
        std::string resourceClass;
        std::string caption;
        MirrorRect frame;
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

    // The longest report read, in bytes of JSON. A window takes about 300 bytes as KWin's script
    // and GNOME Shell's extension describe it, 1.7 kB at most with its texts cut as the script
    // cuts them: thousands of windows fit with room to spare, while a report meant to choke
    // Kestro costs one refusal before any parsing.
    static constexpr size_t kMaxReportSize = 8 * 1024 * 1024;

    // None when the text is not a snapshot the compositor's side sends (too long, not JSON, no
    // outputs, windows not a list); `why` then says what was wrong. A window without an id is
    // left out, fields of the wrong type read as absent.
    static std::optional<DesktopMirror> parse(const std::string& json, std::string* why = nullptr);

    const Window* window(const std::string& id) const;
    const Window* activeWindow() const { return window(active); }
    // Top-left of the primary output: the origin of the app's window coordinates.
    double originX() const { return outputs.empty() ? 0 : outputs.front().geometry.x; }
    double originY() const { return outputs.empty() ? 0 : outputs.front().geometry.y; }
    // The topmost shown window under a point in the compositor's coordinates, docks and desktop
    // included.
    const Window* windowAt(double x, double y) const;
};

// The application a window belongs to, as the ignore list names it: its desktop file name
// without ".desktop" when it has one, else its class.
std::string applicationIdentifier(const DesktopMirror::Window& window);

}  // namespace kestro
