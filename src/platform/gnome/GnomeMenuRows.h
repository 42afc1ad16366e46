#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/MenuItem.h"

namespace kestro {

// Kestro's menu as the top bar of GNOME Shell reads it over D-Bus: one JSON text with the rows
// and the button's picture. Pictures travel as PNG (base64) drawn in white; a template one is
// recoloured by the Shell to the text colour of the place it sits in, so it reads on a dark menu
// as on a light one.
namespace GnomeMenuRows {

// A picture as PNG drawn white (a template) or in its own colours, base64-encoded; empty when it
// cannot be drawn.
using IconEncoder = std::function<std::string(const std::shared_ptr<const Image>& image)>;

struct Button {
    std::shared_ptr<const Image> image;
    std::string toolTip;
};

// The rows of `items`, each titled row with an id "<serial>/<index>" that `parseId` reads back.
std::string toJson(const std::vector<MenuItem>& items, uint64_t serial, const Button& button,
                   const IconEncoder& encode);

struct RowId {
    uint64_t serial = 0;
    std::size_t index = 0;
};
// The row an id names, or none for text that is not such an id.
std::optional<RowId> parseId(const std::string& id);

}  // namespace GnomeMenuRows

}  // namespace kestro
