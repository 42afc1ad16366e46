/*
 * Checks the JSON that carries the tray menu to the top bar, and the ids that come back from it.
 * toJson() turns menu items, a serial and the tray picture into one document, handing pictures to
 * an encoder the caller supplies. A row's id joins the serial and the row's index, and parseId()
 * splits it again, so a click can be matched to the menu it was made in.
 */
#include "platform/gnome/GnomeMenuRows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestro {
namespace {

// Holds a size and a template flag but no drawing, which is enough because the test's own encoder
// looks at the width alone.
std::shared_ptr<Image> picture(double width, double height, bool isTemplate) {
    auto image = std::make_shared<Image>();
    image->size = Size{width, height};
    image->isTemplate = isTemplate;
    return image;
}

TEST(GnomeMenuRowsTest, RowsCarryWhatTheTopBarDraws) {
    std::vector<MenuItem> items(5);
    items[0].title = "Window control unavailable";
    items[0].enabled = false;
    items[1] = MenuItem::separatorItem();
    items[2].title = "Linke Hälfte";
    items[2].shortcutText = "Strg+Alt+Links";
    items[2].representedObject = "leftHalf";
    items[2].image = picture(22, 14, true);
    items[3].title = "Drawn in colour";
    items[3].image = picture(16, 16, false);
    items[4].title = "Cannot be drawn";
    items[4].image = picture(0, 0, true);

    int encoded = 0;
    // Stands in for the PNG encoder: the width in the text shows which picture went where, and an
    // empty string means it could not be drawn.
    const auto encode = [&](const std::shared_ptr<const Image>& image) -> std::string {
        ++encoded;
        if (image->size.width <= 0) return {};
        return "PNG" + std::to_string(static_cast<int>(image->size.width));
    };
    const auto doc = nlohmann::json::parse(
        GnomeMenuRows::toJson(items, 7, {picture(18, 18, true), "Kestro"}, encode));

    EXPECT_EQ(doc["serial"], 7);
    EXPECT_EQ(doc["toolTip"], "Kestro");
    EXPECT_EQ(doc["icon"]["png"], "PNG18");
    const auto& rows = doc["rows"];
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0]["id"], "7/0");
    EXPECT_EQ(rows[0]["enabled"], false);
    EXPECT_FALSE(rows[0].contains("icon"));
    // A separator carries no id, yet it still takes up an index: the row after it is 7/2, not 7/1.
    EXPECT_EQ(rows[1], nlohmann::json({{"separator", true}}));
    EXPECT_EQ(rows[2]["id"], "7/2");
    EXPECT_EQ(rows[2]["title"], "Linke Hälfte");
    EXPECT_EQ(rows[2]["shortcut"], "Strg+Alt+Links");
    EXPECT_EQ(rows[2]["command"], "leftHalf");
    EXPECT_EQ(rows[2]["enabled"], true);
    EXPECT_EQ(
        rows[2]["icon"],
        nlohmann::json({{"png", "PNG22"}, {"template", true}, {"width", 22}, {"height", 14}}));
    EXPECT_EQ(rows[3]["icon"]["template"], false);
    // A picture that cannot be drawn leaves the row without one rather than with a broken one.
    EXPECT_FALSE(rows[4].contains("icon"));
    // One call for the tray icon and one each for rows 2, 3 and 4; the failed picture is tried
    // once too.
    EXPECT_EQ(encoded, 4);
}

TEST(GnomeMenuRowsTest, ABrokenTitleIsReplacedNotThrown) {
    std::vector<MenuItem> items(1);
    // 0xC3 opens a two-byte UTF-8 sequence that never ends, so U+FFFD takes its place and the
    // document still parses. No item has a picture, so the null encoder is not needed.
    items[0].title = "bad \xC3";
    const auto doc = nlohmann::json::parse(GnomeMenuRows::toJson(items, 1, {}, nullptr));
    EXPECT_EQ(doc["rows"][0]["title"], "bad \xEF\xBF\xBD");
    EXPECT_FALSE(doc.contains("icon"));
}

TEST(GnomeMenuRowsTest, IdsReadBack) {
    struct Case {
        const char* id;
        bool valid;
        uint64_t serial;
        std::size_t index;
    };
    // The serial spans the full 64 bits. Both parts must be plain digits with one slash between
    // them, so a sign, a stray letter or a third part makes the id invalid.
    const Case cases[] = {
        {"7/2", true, 7, 2},   {"18446744073709551615/0", true, UINT64_MAX, 0},
        {"", false, 0, 0},     {"7", false, 0, 0},
        {"/2", false, 0, 0},   {"7/", false, 0, 0},
        {"7/2x", false, 0, 0}, {"x7/2", false, 0, 0},
        {"7/-2", false, 0, 0}, {"7/2/1", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto id = GnomeMenuRows::parseId(c.id);
        ASSERT_EQ(id.has_value(), c.valid) << c.id;
        if (!id) continue;
        EXPECT_EQ(id->serial, c.serial) << c.id;
        EXPECT_EQ(id->index, c.index) << c.id;
    }
}

}  // namespace
}  // namespace kestro
