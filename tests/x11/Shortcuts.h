#pragma once

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestro::x11test {

constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr uint16_t kCtrlAltSuper = kCtrlAlt | XCB_MOD_MASK_4;

struct Shortcut {
    std::string action;  // a region name, "nextDisplay", "previousDisplay" or "restore"
    uint32_t keysym;
    uint16_t modifiers;
    std::string titleKey;
};

// The combinations a user presses, written out by hand: the test must not borrow the program's
// own table.
inline const std::vector<Shortcut>& allShortcuts() {
    static const std::vector<Shortcut> table = {
        {"leftHalf", XK_Left, kCtrlAlt, "layout.left"},
        {"rightHalf", XK_Right, kCtrlAlt, "layout.right"},
        {"topHalf", XK_Up, kCtrlAlt, "layout.top"},
        {"bottomHalf", XK_Down, kCtrlAlt, "layout.bottom"},
        {"topLeft", XK_u, kCtrlAlt, "layout.topLeft"},
        {"topRight", XK_i, kCtrlAlt, "layout.topRight"},
        {"bottomLeft", XK_j, kCtrlAlt, "layout.bottomLeft"},
        {"bottomRight", XK_k, kCtrlAlt, "layout.bottomRight"},
        {"leftThird", XK_d, kCtrlAlt, "layout.leftThird"},
        {"leftTwoThirds", XK_e, kCtrlAlt, "layout.leftTwoThirds"},
        {"centerThird", XK_f, kCtrlAlt, "layout.centerThird"},
        {"rightTwoThirds", XK_t, kCtrlAlt, "layout.rightTwoThirds"},
        {"rightThird", XK_g, kCtrlAlt, "layout.rightThird"},
        {"nextDisplay", XK_Right, kCtrlAltSuper, "menu.nextDisplay"},
        {"previousDisplay", XK_Left, kCtrlAltSuper, "menu.previousDisplay"},
        {"maximize", XK_Return, kCtrlAlt, "layout.maximize"},
        {"center", XK_c, kCtrlAlt, "layout.center"},
        {"restore", XK_BackSpace, kCtrlAlt, "menu.restore"},
    };
    return table;
}

// A copy, so that a caller may keep it from a temporary name without a dangling reference.
inline Shortcut shortcut(const std::string& action) {
    for (const auto& s : allShortcuts())
        if (s.action == action) return s;
    return allShortcuts().front();
}

}  // namespace kestro::x11test
