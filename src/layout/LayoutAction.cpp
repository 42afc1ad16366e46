/*
 * Translates layout regions to their stable names and title keys, and names back to regions.
 * rawValue() is the base for the other two: titleKey() builds most keys from it, and
 * fromRawValue() compares against it, so a renamed region changes in all three directions
 * together.
 */
#include "layout/LayoutAction.h"

namespace kestro::LayoutActions {

std::string rawValue(LayoutAction action) {
    switch (action) {
        case LayoutAction::leftHalf:
            return "leftHalf";
        case LayoutAction::rightHalf:
            return "rightHalf";
        case LayoutAction::topHalf:
            return "topHalf";
        case LayoutAction::bottomHalf:
            return "bottomHalf";
        case LayoutAction::topLeft:
            return "topLeft";
        case LayoutAction::topRight:
            return "topRight";
        case LayoutAction::bottomLeft:
            return "bottomLeft";
        case LayoutAction::bottomRight:
            return "bottomRight";
        case LayoutAction::maximize:
            return "maximize";
        case LayoutAction::center:
            return "center";
        case LayoutAction::leftThird:
            return "leftThird";
        case LayoutAction::centerThird:
            return "centerThird";
        case LayoutAction::rightThird:
            return "rightThird";
        case LayoutAction::leftTwoThirds:
            return "leftTwoThirds";
        case LayoutAction::rightTwoThirds:
            return "rightTwoThirds";
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new region has no name.
    return {};
}

std::string titleKey(LayoutAction action) {
    // The halves have short keys; every other region is "layout." + its name.
    switch (action) {
        case LayoutAction::leftHalf:
            return "layout.left";
        case LayoutAction::rightHalf:
            return "layout.right";
        case LayoutAction::topHalf:
            return "layout.top";
        case LayoutAction::bottomHalf:
            return "layout.bottom";
        default:
            return "layout." + rawValue(action);
    }
}

// Searches allCases in order, so a region missing from that array could not be found even if it
// had a name. "centerThird" matches on the twelfth comparison, while "CenterThird" and an empty
// string give none.
std::optional<LayoutAction> fromRawValue(std::string_view raw) {
    for (LayoutAction action : allCases)
        if (rawValue(action) == raw) return action;
    return std::nullopt;
}

}  // namespace kestro::LayoutActions
