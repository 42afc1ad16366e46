/*
 * Checks how Kestro decides whether the desktop looks dark, and the two readers for settings text
 * that such hints can come from. DesktopTheme::isDark is run over a table of hints,
 * DesktopTheme::iniValue over a GTK settings file, and XSettings::parse over the binary property
 * of an X settings daemon. For the last, XSettingsBlob builds the property byte by byte in either
 * byte order, and the final test cuts it short or falsifies a length.
 */
#include "platform/files/DesktopTheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/x11/XSettings.h"

namespace kestro {
namespace {

// Hints that a row leaves out keep their defaults, so each row shows just what that desktop is
// taken to report.
struct HintsCase {
    const char* what;
    DesktopThemeHints hints;
    bool dark;
};

// What each desktop sets when the user picks a dark look, and what wins when they disagree.
TEST(DesktopThemeTest, DarkWhenTheDesktopSaysSo) {
    // The rows also fix an order of weight. GTK_THEME beats the colour scheme and the prefer-dark
    // setting, even when it names a light theme. An explicit prefer-light beats a dark theme name,
    // while the scheme "default" leaves the decision to the name. The quotes around 'prefer-dark'
    // must not matter.
    const HintsCase cases[] = {
        {"nothing known", {}, false},
        {"XFCE's default", {.gtkThemeName = "Greybird"}, false},
        {"XFCE dark", {.gtkThemeName = "Greybird-dark"}, true},
        {"MATE's dark", {.gtkThemeName = "BlackMATE"}, true},
        {"Cinnamon dark", {.gtkThemeName = "Mint-Y-Dark-Aqua"}, true},
        {"high contrast inverse", {.gtkThemeName = "HighContrastInverse"}, true},
        {"GNOME's colour scheme",
         {.colorScheme = "'prefer-dark'", .gtkThemeName = "Adwaita"},
         true},
        {"GNOME's default scheme, dark theme",
         {.colorScheme = "default", .gtkThemeName = "Adwaita-dark"},
         true},
        {"prefer-light over a dark theme's name",
         {.colorScheme = "prefer-light", .gtkThemeName = "Adwaita-dark"},
         false},
        {"GTK's prefer-dark setting", {.gtkThemeName = "Adwaita", .preferDarkTheme = true}, true},
        {"GTK_THEME with the dark variant",
         {.gtkThemeOverride = "Adwaita:dark", .gtkThemeName = "Adwaita"},
         true},
        {"GTK_THEME light over everything",
         {.gtkThemeOverride = "Adwaita", .colorScheme = "prefer-dark", .preferDarkTheme = true},
         false},
        {"GTK_THEME naming a dark theme", {.gtkThemeOverride = "Arc-Dark"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopTheme::isDark(c.hints), c.dark) << c.what;
}

TEST(DesktopThemeTest, ReadsGtkSettingsIni) {
    // The key occurs twice under [Settings] and the later value wins; the one under [Other] must
    // not leak in. The carriage return after "1" is not part of the value.
    const std::string ini =
        "# written by the appearance settings\n"
        "[Other]\ngtk-theme-name=Wrong\n"
        "[Settings]\n"
        "gtk-theme-name = Adwaita-dark \n"
        "gtk-application-prefer-dark-theme=1\r\n"
        "gtk-theme-name=Arc-Dark\n";
    EXPECT_EQ(DesktopTheme::iniValue(ini, "Settings", "gtk-theme-name"), "Arc-Dark");
    EXPECT_EQ(DesktopTheme::iniValue(ini, "Settings", "gtk-application-prefer-dark-theme"), "1");
    EXPECT_EQ(DesktopTheme::iniValue(ini, "Settings", "gtk-icon-theme-name"), std::nullopt);
    EXPECT_EQ(DesktopTheme::iniValue(ini, "Other", "gtk-theme-name"), "Wrong");
}

// The property as a settings daemon writes it, in either byte order.
class XSettingsBlob {
public:
    // Writes the byte-order mark, three bytes of padding, the serial and a count of 0. The count's
    // place, offset 8, is kept so that counted() can fill it in later.
    explicit XSettingsBlob(bool bigEndian) : big_(bigEndian) {
        bytes_ += char(big_ ? 1 : 0);
        bytes_ += std::string(3, '\0');
        card32(7);  // serial
        countAt_ = bytes_.size();
        card32(0);
    }
    XSettingsBlob& text(const std::string& name, const std::string& value) {
        header(1, name);
        card32(static_cast<uint32_t>(value.size()));
        padded(value);
        return counted();
    }
    XSettingsBlob& integer(const std::string& name, int32_t value) {
        header(0, name);
        card32(static_cast<uint32_t>(value));
        return counted();
    }
    // The format stores red, blue, green and then alpha, hence the swapped order here. The parser
    // has to put it right, as the test expects green 0x5678 before blue 0x9abc.
    XSettingsBlob& color(const std::string& name, uint16_t r, uint16_t g, uint16_t b) {
        header(2, name);
        for (uint16_t v : {r, b, g, uint16_t(0xffff)}) card16(v);
        return counted();
    }
    std::string bytes() const { return bytes_; }

private:
    // The part shared by the three kinds of setting: type, a padding byte, the name's length
    // without padding, the padded name and the serial of the last change. The value has to follow
    // directly.
    void header(uint8_t type, const std::string& name) {
        bytes_ += char(type);
        bytes_ += '\0';
        card16(static_cast<uint16_t>(name.size()));
        padded(name);
        card32(3);  // last change
    }
    // Overwrites the four count bytes in place after each setting, in the blob's byte order, so
    // bytes() gives a consistent property at any point of the chain.
    XSettingsBlob& counted() {
        ++count_;
        std::string n;
        for (int i = 0; i < 4; ++i)
            n += char(big_ ? (count_ >> (24 - 8 * i)) : (count_ >> (8 * i)));
        bytes_.replace(countAt_, 4, n);
        return *this;
    }
    // Fills up to a multiple of four: the 13 characters of "Net/ThemeName" get 3 zero bytes. The
    // outer remainder turns a fill of 4 into 0 when the length already fits.
    void padded(const std::string& s) {
        bytes_ += s;
        bytes_ += std::string((4 - s.size() % 4) % 4, '\0');
    }
    void card16(uint16_t v) {
        bytes_ += char(big_ ? v >> 8 : v & 0xff);
        bytes_ += char(big_ ? v & 0xff : v >> 8);
    }
    // The value 7 becomes 00 00 00 07 in big-endian order and 07 00 00 00 in little-endian order.
    void card32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_ += char(big_ ? (v >> (24 - 8 * i)) : (v >> (8 * i)));
    }
    bool big_;
    std::string bytes_;
    std::size_t countAt_ = 0;
    uint32_t count_ = 0;
};

TEST(DesktopThemeTest, ReadsTheSettingsDaemonsPropertyInEitherByteOrder) {
    for (bool big : {false, true}) {
        const auto blob = XSettingsBlob(big)
                              .text("Net/ThemeName", "Greybird-dark")
                              .integer("Gtk/ApplicationPreferDarkTheme", 1)
                              .color("Gtk/Color", 0x1234, 0x5678, 0x9abc)
                              .text("Net/IconThemeName", "elementary")
                              .bytes();
        const auto settings = XSettings::parse(blob);
        ASSERT_EQ(settings.size(), 4u) << big;
        EXPECT_EQ(std::get<std::string>(settings.at("Net/ThemeName")), "Greybird-dark");
        EXPECT_EQ(std::get<int32_t>(settings.at("Gtk/ApplicationPreferDarkTheme")), 1);
        EXPECT_EQ(std::get<XSettings::Color>(settings.at("Gtk/Color")),
                  (XSettings::Color{0x1234, 0x5678, 0x9abc, 0xffff}));
        EXPECT_EQ(std::get<std::string>(settings.at("Net/IconThemeName")), "elementary");
    }
}

// A property cut short or lying about its lengths: what fits is kept, nothing is read past the
// end.
TEST(DesktopThemeTest, ABrokenPropertyKeepsTheSettingsBeforeTheBreak) {
    const std::string whole = XSettingsBlob(false)
                                  .text("Net/ThemeName", "Adwaita")
                                  .text("Net/CursorThemeName", "DMZ")
                                  .bytes();
    // Each cut removes at least the final byte, so the second setting is never complete and at
    // most the first may be returned. The longest cut lacks just the padding after "DMZ", and even
    // that must not count as whole.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const auto settings = XSettings::parse(whole.substr(0, cut));
        EXPECT_LE(settings.size(), 1u) << cut;
        if (settings.size() == 1) {
            EXPECT_EQ(std::get<std::string>(settings.at("Net/ThemeName")), "Adwaita");
        }
    }
    // A string length near 2^32.
    std::string lying = XSettingsBlob(false).text("Net/ThemeName", "A").bytes();
    // The last eight bytes are the value's length and the padded "A", so this replaces the length.
    // Read as little-endian it is 2^32 - 3; rounded up to a multiple of four in 32 bits it would
    // wrap to 0 and seem to fit.
    lying.replace(lying.size() - 8, 4, std::string("\xfd\xff\xff\xff", 4));
    EXPECT_TRUE(XSettings::parse(lying).empty());
    // The length is passed explicitly because the literal contains zero bytes, at the first of
    // which the string would otherwise end.
    EXPECT_TRUE(XSettings::parse(std::string("\x02\0\0\0", 4)).empty());
}

}  // namespace
}  // namespace kestro
