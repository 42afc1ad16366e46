#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/KeyCombination.h"
#include "layout/LayoutAction.h"

namespace kestro {

// One of the eighteen user commands, with its default shortcut (the user may choose another:
// see HotKeyManager).
class WindowAction {
public:
    enum class Kind { layout, nextDisplay, previousDisplay, restore };

    static WindowAction layout(LayoutAction action) { return {Kind::layout, action}; }
    static WindowAction nextDisplay() { return {Kind::nextDisplay}; }
    static WindowAction previousDisplay() { return {Kind::previousDisplay}; }
    static WindowAction restore() { return {Kind::restore}; }

    Kind kind() const { return kind_; }
    // The region of a `layout` action; none for the others.
    std::optional<LayoutAction> layoutAction() const;

    // "layout.<region>" or "nextDisplay", "previousDisplay", "restore".
    std::string id() const;
    std::string titleKey() const;
    // Looked up at every call, so it follows the interface language.
    std::string title() const;

    // Ctrl+Alt with an arrow, a letter, Return or BackSpace; the display moves add Super.
    KeyCombination defaultShortcut() const;

    // The menu sections, in order.
    static const std::vector<std::vector<WindowAction>>& menuGroups();
    // The sections concatenated; the 1-based position is the hot-key identifier.
    static std::vector<WindowAction> all();
    // The action whose id() is `id`, if any.
    static std::optional<WindowAction> withId(std::string_view id);

    friend bool operator==(const WindowAction&, const WindowAction&) = default;

private:
    // Non-layout actions carry a fixed region so that equality needs no special case.
    WindowAction(Kind kind, LayoutAction action = LayoutAction::leftHalf)
        : kind_(kind), layout_(action) {}

    bool withCommand() const;

    Kind kind_;
    LayoutAction layout_;
};

}  // namespace kestro
