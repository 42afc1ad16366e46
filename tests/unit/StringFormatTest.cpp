/*
 * Runs formatString over two tables of format, arguments and expected text: rows whose arguments
 * fit their placeholders, and rows where they do not. Both loops name the format in a trace, so a
 * failing row can be told apart from its neighbours.
 */
#include "settings/StringFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kestro {
namespace {

struct FormatCase {
    std::string format;
    std::vector<FormatArg> args;
    std::string expected;
};

TEST(StringFormatTest, FillsPlaceholders) {
    // Width counts characters, not bytes: the two-byte character in %3@ gets 3 - 1 = 2 spaces,
    // where counting bytes would give one. A precision such as %.2@ does not shorten text.
    const FormatCase cases[] = {
        {"Version %@", {"1.2"}, "Version 1.2"},
        {"%s and %d", {"a", int64_t{3}}, "a and 3"},
        {"%i %ld %lld %u %hd %zd",
         {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}, int64_t{5}, int64_t{6}},
         "1 2 3 4 5 6"},
        {"%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
        {"100%% sure, %d%%", {int64_t{50}}, "100% sure, 50%"},
        {"%2$@ before %1$@", {"a", "b"}, "b before a"},
        {"%1$@ and %1$@ again, %2$d", {"x", int64_t{7}}, "x and x again, 7"},
        {"\xE5\xBF\xBD\xE7\x95\xA5\xE2\x80\x9C%@\xE2\x80\x9D",
         {"Files"},
         "\xE5\xBF\xBD\xE7\x95\xA5\xE2\x80\x9C"
         "Files\xE2\x80\x9D"},
        {"[%5d] [%-4@] [%05d] [%+d] [%3@]",
         {int64_t{42}, "ab", int64_t{-42}, int64_t{1}, "\xC3\xA9"},
         "[   42] [ab  ] [-0042] [+1] [  \xC3\xA9]"},
        {"%.2@", {"abc"}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatString(c.format, c.args), c.expected);
    }
}

TEST(StringFormatTest, NeverFailsOnFormatsThatDoNotMatchTheirArguments) {
    // A missing argument prints as nothing, and positions start at 1, so %0$@ and %9$@ are both
    // missing. An unknown or cut-off placeholder is copied as it stands. The argument's own type
    // decides its text, so %d accepts a string, and %05d pads that string with spaces instead of
    // zeros.
    const FormatCase cases[] = {
        {"a%@b%dc", {}, "abc"},
        {"only %@", {"x", "unused"}, "only x"},
        {"%@", {int64_t{42}}, "42"},
        {"%d", {"abc"}, "abc"},
        {"%05d", {"ab"}, "   ab"},
        {"%0$@|%9$@|%3$d", {"a"}, "||"},
        {"%q %f %c", {"a"}, "%q %f %c"},
        {"50%", {}, "50%"},
        {"%", {"a"}, "%"},
        {"%1$", {"a"}, "%1$"},
        {"%l", {int64_t{1}}, "%l"},
        {"%5", {int64_t{1}}, "%5"},
        {"%-", {}, "%-"},
        {"%99999999999999999999$@", {"a"}, ""},
        {"no placeholders", {"a", int64_t{1}}, "no placeholders"},
        {"", {"a"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatString(c.format, c.args), c.expected);
    }
    // A width nobody means is capped instead of allocating gigabytes.
    EXPECT_EQ(formatString("%99999999999d", {int64_t{1}}).size(), 1024u);
}

}  // namespace
}  // namespace kestro
