/*
 * Turns a menu's items into one JSON text and maps a clicked row's id back to its place in that
 * menu. Ids carry the caller's serial beside the index, so a caller can tell a click on an older
 * menu from one on the current menu. Nothing is kept between calls.
 */
#include "platform/gnome/GnomeMenuRows.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace kestro::GnomeMenuRows {

namespace {

// The picture's fields, or nothing when it cannot be drawn.
nlohmann::json icon(const std::shared_ptr<const Image>& image, const IconEncoder& encode) {
    // Null stands for "no picture": both callers test for it and leave the "icon" key out.
    if (!image || !encode) return nullptr;
    const std::string png = encode(image);
    if (png.empty()) return nullptr;
    return {{"png", png},
            {"template", image->isTemplate},
            {"width", image->size.width},
            {"height", image->size.height}};
}

}  // namespace

std::string toJson(const std::vector<MenuItem>& items, uint64_t serial, const Button& button,
                   const IconEncoder& encode) {
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.isSeparator) {
            rows.push_back({{"separator", true}});
            continue;
        }
        // The index counts separators too, so it points straight into `items`: with serial 7, a
        // title, a separator and a title give "7/0", a bare separator row and "7/2".
        nlohmann::json row = {{"id", std::to_string(serial) + "/" + std::to_string(i)},
                              {"title", item.title},
                              {"enabled", item.enabled},
                              {"shortcut", item.shortcutText}};
        if (item.representedObject) row["command"] = *item.representedObject;
        if (auto picture = icon(item.image, encode); !picture.is_null()) row["icon"] = picture;
        rows.push_back(std::move(row));
    }
    nlohmann::json doc = {{"serial", serial}, {"toolTip", button.toolTip}, {"rows", rows}};
    if (auto picture = icon(button.image, encode); !picture.is_null()) doc["icon"] = picture;
    // Titles come from files a translator edits: a broken sequence is replaced, not thrown.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<RowId> parseId(const std::string& id) {
    const auto slash = id.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == id.size()) return std::nullopt;
    RowId out;
    const char* begin = id.data();
    const char* end = begin + id.size();
    auto [p1, e1] = std::from_chars(begin, begin + slash, out.serial);
    // Parsing must stop exactly at the slash, which refuses "7x/2"; a number too large for its
    // type fails through the error code. The index is held to the same rule, so "7/2/3" is
    // refused.
    if (e1 != std::errc() || p1 != begin + slash) return std::nullopt;
    auto [p2, e2] = std::from_chars(begin + slash + 1, end, out.index);
    if (e2 != std::errc() || p2 != end) return std::nullopt;
    return out;
}

}  // namespace kestro::GnomeMenuRows
