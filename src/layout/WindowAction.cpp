/*
 * Describes the user's window commands: their identifiers, titles, default shortcuts and menu
 * order. A command is a kind plus a region, and the region matters only for the layout kind, so
 * most functions branch on the kind first and hand layouts on to LayoutActions. menuGroups() is
 * the single list of commands, from which all() and then withId() are derived.
 */
#include "layout/WindowAction.h"

#include "platform/HotKeyService.h"
#include "settings/L10n.h"

namespace kestro {

namespace {

// Letters are the keys' own symbols; the others are the desktop's key symbols.
constexpr uint32_t kLeftArrow = 0xff51;
constexpr uint32_t kRightArrow = 0xff53;
constexpr uint32_t kUpArrow = 0xff52;
constexpr uint32_t kDownArrow = 0xff54;
constexpr uint32_t kReturn = 0xff0d;
constexpr uint32_t kBackSpace = 0xff08;

// The display moves share the left and right arrows with the halves, so the key alone does not
// identify a command; defaultShortcut() adds the modifier that separates them.
uint32_t keyOf(WindowAction::Kind kind, LayoutAction layout) {
    switch (kind) {
        case WindowAction::Kind::nextDisplay:
            return kRightArrow;
        case WindowAction::Kind::previousDisplay:
            return kLeftArrow;
        case WindowAction::Kind::restore:
            return kBackSpace;
        // Only layouts go on to the second switch, so the filler region of the other kinds does
        // not affect their key.
        case WindowAction::Kind::layout:
            break;
    }
    switch (layout) {
        case LayoutAction::leftHalf:
            return kLeftArrow;
        case LayoutAction::rightHalf:
            return kRightArrow;
        case LayoutAction::topHalf:
            return kUpArrow;
        case LayoutAction::bottomHalf:
            return kDownArrow;
        // On a QWERTY keyboard u, i, j and k form a square that mirrors the four corners. Likewise
        // d, f and g lie in a row for the thirds, with e and t above them for the two-thirds
        // regions.
        case LayoutAction::topLeft:
            return 'u';
        case LayoutAction::topRight:
            return 'i';
        case LayoutAction::bottomLeft:
            return 'j';
        case LayoutAction::bottomRight:
            return 'k';
        case LayoutAction::leftThird:
            return 'd';
        case LayoutAction::leftTwoThirds:
            return 'e';
        case LayoutAction::centerThird:
            return 'f';
        case LayoutAction::rightTwoThirds:
            return 't';
        case LayoutAction::rightThird:
            return 'g';
        case LayoutAction::maximize:
            return kReturn;
        case LayoutAction::center:
            return 'c';
    }
    return kReturn;
}

}  // namespace

std::optional<LayoutAction> WindowAction::layoutAction() const {
    if (kind_ != Kind::layout) return std::nullopt;
    return layout_;
}

std::string WindowAction::id() const {
    switch (kind_) {
        case Kind::layout:
            return "layout." + LayoutActions::rawValue(layout_);
        case Kind::nextDisplay:
            return "nextDisplay";
        case Kind::previousDisplay:
            return "previousDisplay";
        case Kind::restore:
            return "restore";
    }
    return {};
}

// Keys and identifiers differ for the halves: the left half has the id "layout.leftHalf" but the
// title key "layout.left". One must not be used in place of the other.
std::string WindowAction::titleKey() const {
    switch (kind_) {
        case Kind::layout:
            return LayoutActions::titleKey(layout_);
        case Kind::nextDisplay:
            return "menu.nextDisplay";
        case Kind::previousDisplay:
            return "menu.previousDisplay";
        case Kind::restore:
            return "menu.restore";
    }
    return {};
}

std::string WindowAction::title() const {
    return L10n::text(titleKey());
}

bool WindowAction::withCommand() const {
    return kind_ == Kind::nextDisplay || kind_ == Kind::previousDisplay;
}

KeyCombination WindowAction::defaultShortcut() const {
    // The left half gets Ctrl+Alt+Left and the previous display Ctrl+Alt+Super+Left.
    return {keyOf(kind_, layout_), controlKey | optionKey | (withCommand() ? cmdKey : 0)};
}

const std::vector<std::vector<WindowAction>>& WindowAction::menuGroups() {
    using L = LayoutAction;
    // Built on the first call and kept, so the returned reference stays valid. The order matters
    // beyond the menu, because positions in all() serve as hot-key identifiers: nextDisplay is 4 +
    // 4 + 5 + 1 = 14, and a command inserted before it would shift it and everything after.
    static const std::vector<std::vector<WindowAction>> groups = {
        {layout(L::leftHalf), layout(L::rightHalf), layout(L::topHalf), layout(L::bottomHalf)},
        {layout(L::topLeft), layout(L::topRight), layout(L::bottomLeft), layout(L::bottomRight)},
        {layout(L::leftThird), layout(L::leftTwoThirds), layout(L::centerThird),
         layout(L::rightTwoThirds), layout(L::rightThird)},
        {nextDisplay(), previousDisplay()},
        {layout(L::maximize), layout(L::center), restore()},
    };
    return groups;
}

// Returns a fresh copy at each call, which the caller may change without touching the menu.
std::vector<WindowAction> WindowAction::all() {
    std::vector<WindowAction> out;
    for (const auto& group : menuGroups()) out.insert(out.end(), group.begin(), group.end());
    return out;
}

std::optional<WindowAction> WindowAction::withId(std::string_view id) {
    // The loop keeps the temporary vector alive, and the match is copied into the result before
    // the vector goes away.
    for (const auto& action : all())
        if (action.id() == id) return action;
    return std::nullopt;
}

}  // namespace kestro
