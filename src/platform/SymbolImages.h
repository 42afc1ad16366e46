#pragma once

#include <memory>
#include <string>

#include "platform/Image.h"
#include "platform/Overlay.h"

namespace kestro {

// The few symbol pictures Kestro needs from a desktop that has no symbol set of its own, drawn
// in black for any square size so that every line falls on whole pixels.
struct SymbolImages {
    // "rectangle.split.2x1" (a screen split in two, the left side filled),
    // "rectangle.grid.2x2" and "slider.horizontal.3" (three slider tracks with their knobs);
    // none for any other name.
    static std::shared_ptr<Image> named(const std::string& name,
                                        const std::string& accessibilityDescription);
    // The two status badges, a shape in `fill` with a mark in `mark` on it:
    // "checkmark.circle.fill" and "exclamationmark.triangle.fill"; none for any other name.
    static std::shared_ptr<Image> badge(const std::string& name, const Color& fill,
                                        const Color& mark);
    // The side of the square the symbols are designed on; other sizes keep their proportions.
    static constexpr double kDesignSize = 16;
};

}  // namespace kestro
