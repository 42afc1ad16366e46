/*
 * Checks the text built from a key code and a modifier mask, and that a key without a known name
 * yields no text at all.
 */
#include "platform/gnome/GnomeAccelerator.h"

#include <gtest/gtest.h>

#include "platform/HotKeyService.h"

namespace kestro {
namespace {

TEST(GnomeAcceleratorTest, NamesKeysAsTheShellParsesThem) {
    struct Case {
        uint32_t key;
        uint32_t modifiers;
        const char* expected;
    };
    // Modifiers come out in a fixed order, Control, then Alt or Shift, then Super last. Letters
    // are written in lower case, so 'U' with Shift gives "<Control><Shift>u", and a mask of 0
    // leaves the bare key name.
    const Case cases[] = {
        {0xff51, controlKey | optionKey, "<Control><Alt>Left"},
        {0xff53, controlKey | optionKey | cmdKey, "<Control><Alt><Super>Right"},
        {'u', controlKey | optionKey, "<Control><Alt>u"},
        {'U', controlKey | shiftKey, "<Control><Shift>u"},
        {'7', cmdKey, "<Super>7"},
        {0xff0d, controlKey | optionKey, "<Control><Alt>Return"},
        {0xff08, controlKey | optionKey, "<Control><Alt>BackSpace"},
        {0xff55, optionKey, "<Alt>Page_Up"},
        {0xffc2, cmdKey, "<Super>F5"},
        {'[', cmdKey, "<Super>bracketleft"},
        {'-', controlKey | optionKey, "<Control><Alt>minus"},
        {0xff51, 0, "Left"},
    };
    for (const auto& c : cases) {
        auto accelerator = gnomeAccelerator(c.key, c.modifiers);
        // Ends the test on an empty result, which the next line would otherwise dereference.
        ASSERT_TRUE(accelerator) << c.expected;
        EXPECT_EQ(*accelerator, c.expected);
    }
    // A key with no name the Shell knows from Kestro is no accelerator at all.
    EXPECT_FALSE(gnomeAccelerator(0x10000ff, controlKey));
    EXPECT_FALSE(gnomeAccelerator(0xe9, controlKey));
}

}  // namespace
}  // namespace kestro
