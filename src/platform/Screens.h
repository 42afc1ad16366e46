#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Rect.h"

namespace kestro {

// One display as the app sees it, in the bottom-left-origin space (y upwards, origin at the
// bottom-left corner of the primary display). `id` names the display for as long as it exists,
// so two values describe "the same screen" exactly when their ids are equal.
struct Screen {
    std::string id;
    Rect frame;
    Rect visibleFrame;  // frame minus docks, panels and other reserved strips

    friend bool operator==(const Screen&, const Screen&) = default;
};

class Screens {
public:
    virtual ~Screens() = default;
    // Ordered list; the first entry is the primary display. Read afresh on every call.
    virtual std::vector<Screen> screens() const = 0;
    // The display the platform considers main (the one with keyboard focus), if any.
    virtual std::optional<Screen> mainScreen() const = 0;
    // Current pointer position in the app's space.
    virtual Point mouseLocation() const = 0;
};

}  // namespace kestro
