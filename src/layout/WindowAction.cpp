#include "layout/WindowAction.h"

#include "platform/HotKeyService.h"
#include "settings/L10n.h"

namespace kestro {

namespace {

struct Key {
    uint32_t code;
    const char* glyph;
    const char* equivalent;
};

// Letters are the keys that carry them on a US ANSI keyboard; arrow equivalents are the
// function-key characters U+F700..U+F703.
constexpr Key kLeftArrow{123, "←", "\uF702"};
constexpr Key kRightArrow{124, "→", "\uF703"};
constexpr Key kUpArrow{126, "↑", "\uF700"};
constexpr Key kDownArrow{125, "↓", "\uF701"};
constexpr Key kReturn{36, "↩", "\r"};
constexpr Key kDelete{51, "⌫", "\b"};

Key keyOf(WindowAction::Kind kind, LayoutAction layout) {
    switch (kind) {
        case WindowAction::Kind::nextDisplay:
            return kRightArrow;
        case WindowAction::Kind::previousDisplay:
            return kLeftArrow;
        case WindowAction::Kind::restore:
            return kDelete;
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
        case LayoutAction::topLeft:
            return {32, "U", "u"};
        case LayoutAction::topRight:
            return {34, "I", "i"};
        case LayoutAction::bottomLeft:
            return {38, "J", "j"};
        case LayoutAction::bottomRight:
            return {40, "K", "k"};
        case LayoutAction::leftThird:
            return {2, "D", "d"};
        case LayoutAction::leftTwoThirds:
            return {14, "E", "e"};
        case LayoutAction::centerThird:
            return {3, "F", "f"};
        case LayoutAction::rightTwoThirds:
            return {17, "T", "t"};
        case LayoutAction::rightThird:
            return {5, "G", "g"};
        case LayoutAction::maximize:
            return kReturn;
        case LayoutAction::center:
            return {8, "C", "c"};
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

uint32_t WindowAction::keyCode() const {
    return keyOf(kind_, layout_).code;
}

uint32_t WindowAction::modifierMask() const {
    return controlKey | optionKey | (withCommand() ? cmdKey : 0);
}

std::string WindowAction::shortcutDisplay() const {
    return std::string("⌃⌥") + (withCommand() ? "⌘" : "") + keyOf(kind_, layout_).glyph;
}

std::string WindowAction::keyEquivalent() const {
    return keyOf(kind_, layout_).equivalent;
}

uint64_t WindowAction::menuModifierFlags() const {
    return kMenuControlFlag | kMenuOptionFlag | (withCommand() ? kMenuCommandFlag : 0);
}

const std::vector<std::vector<WindowAction>>& WindowAction::menuGroups() {
    using L = LayoutAction;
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

std::vector<WindowAction> WindowAction::all() {
    std::vector<WindowAction> out;
    for (const auto& group : menuGroups()) out.insert(out.end(), group.begin(), group.end());
    return out;
}

std::optional<WindowAction> WindowAction::withId(std::string_view id) {
    for (const auto& action : all())
        if (action.id() == id) return action;
    return std::nullopt;
}

}  // namespace kestro
