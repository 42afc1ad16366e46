#pragma once

#include <memory>
#include <optional>

#include "layout/WindowAction.h"
#include "platform/Image.h"

namespace kestro {

// The small monochrome pictures beside the menu's commands: a miniature screen with the target
// region filled, or two screens with the destination filled. They are template images drawn
// when the menu renders them, at its scale, and never cached.
struct MenuIcon {
    static constexpr Size size{22, 14};

    static std::shared_ptr<Image> image(const WindowAction& action);
    // Two screens side by side; `forward` fills the right one, otherwise the left one.
    static std::shared_ptr<Image> displayIcon(bool forward);

private:
    // The region of `frame` that `action` fills, before the inset; none for the display moves.
    static std::optional<Rect> fillRect(const WindowAction& action, const Rect& frame);
};

}  // namespace kestro
