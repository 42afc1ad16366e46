#pragma once

#include <memory>
#include <string>

#include "platform/Image.h"

namespace kestro {

// The few symbol pictures Kestro needs from a desktop that has no symbol set of its own, drawn
// in black for any square size so that every line falls on whole pixels.
struct SymbolImages {
    // "rectangle.split.2x1" (a screen split in two, the left side filled) and
    // "rectangle.grid.2x2"; none for any other name.
    static std::shared_ptr<Image> named(const std::string& name,
                                        const std::string& accessibilityDescription);
    // The side of the square the symbols are designed on; other sizes keep their proportions.
    static constexpr double kDesignSize = 16;
};

}  // namespace kestro
