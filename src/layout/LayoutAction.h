#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// The fifteen screen regions a window can be laid out to. The raw value (and `id`) of a case is
// its name.
enum class LayoutAction {
    leftHalf,
    rightHalf,
    topHalf,
    bottomHalf,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    maximize,
    center,
    leftThird,
    centerThird,
    rightThird,
    leftTwoThirds,
    rightTwoThirds,
};

namespace LayoutActions {

inline constexpr std::array<LayoutAction, 15> allCases = {
    LayoutAction::leftHalf,   LayoutAction::rightHalf,     LayoutAction::topHalf,
    LayoutAction::bottomHalf, LayoutAction::topLeft,       LayoutAction::topRight,
    LayoutAction::bottomLeft, LayoutAction::bottomRight,   LayoutAction::maximize,
    LayoutAction::center,     LayoutAction::leftThird,     LayoutAction::centerThird,
    LayoutAction::rightThird, LayoutAction::leftTwoThirds, LayoutAction::rightTwoThirds,
};

std::string rawValue(LayoutAction action);
inline std::string id(LayoutAction action) {
    return rawValue(action);
}
// The localisation key of the region's title.
std::string titleKey(LayoutAction action);
// The case whose name is exactly `raw` (case-sensitive).
std::optional<LayoutAction> fromRawValue(std::string_view raw);

}  // namespace LayoutActions

}  // namespace kestro
