#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/Rect.h"

namespace kestro {

class Platform;

// A handle on another application's window. Every read that fails yields none (or false) and
// every failed write is ignored, so a window that vanished is harmless.
class AXWindow {
public:
    explicit AXWindow(AXElement element) : element_(std::move(element)) {}

    const AXElement& element() const { return element_; }

    // The window commands act on: the focused window of the frontmost application unless that is
    // this program, else frontmostWindow().
    static std::optional<AXWindow> focused();
    // The main (else first) window of the frontmost other application, or of the last one seen.
    static std::optional<AXWindow> frontmostWindow();
    // The window under a point of the app's space.
    static std::optional<AXWindow> windowAtCursor(Point point);

    std::optional<int32_t> pid() const;
    std::optional<std::string> bundleIdentifier() const;
    std::optional<Rect> frameInAX() const;
    std::optional<Rect> frameInAppKit() const;
    // Leaves the minimised and full-screen states; true when either was left, and then the
    // caller should give the window time before writing a frame.
    bool prepareForResize() const;
    // Whether prepareForResize() would have a state to leave.
    bool isMinimizedOrFullScreen() const;
    // Writes the size, then the position, and the position once more 0.06 s later unless another
    // frame write (to any window) came in between. False when the window took neither write
    // (it is gone, most likely).
    bool apply(Point axPosition, Size axSize) const;

    // The number of frame writes so far; the latest write owns the delayed position re-write.
    static uint64_t generation();

private:
    // The write counter, one per platform.
    class Generation {
        friend class AXWindow;
        friend class Platform;
        Generation() = default;
        uint64_t value = 0;
    };

    AXElement element_;
};

}  // namespace kestro
