/*
 * Feeds StringsTable::parse with well-formed, damaged and cut-off text and compares the key-value
 * pairs that survive. The main test is a table of named inputs; the others check the count of
 * skipped entries, very large input, truncation at every length and failed loads. A broken entry
 * is dropped while readable entries after it are kept, and parse returns a table instead of
 * reporting an error.
 */
#include "settings/StringsTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kestro {
namespace {

using Entries = std::map<std::string, std::string>;

struct ParseCase {
    // Shown in the failure trace instead of the input, which may span lines or hold unprintable
    // bytes.
    const char* name;
    std::string input;
    Entries expected;
};

// U+FFFD in UTF-8, expected wherever a byte, a lone surrogate or a broken unicode escape cannot be
// decoded.
const std::string kReplacement = "\xEF\xBF\xBD";

// Encodes text as UTF-16 bytes behind a byte-order mark. A character beyond U+FFFF is already two
// units in the text, so it comes out as four bytes; the letter a becomes 61 00 in little endian
// and 00 61 in big endian.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        // Appending single chars keeps the zero bytes, at which a C string would end.
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

TEST(StringsTableTest, ParsesWellFormedAndRecoversFromBrokenEntries) {
    // Reading starts again after a semicolon or a line end: in "a" = "x; "b" = "B"; the first
    // semicolon ends the broken entry and b is found. An entry without its closing semicolon is
    // dropped even when key and value are complete. In the invalid UTF-8 row eight marks follow
    // the bracket, one for each byte: 2 + 3 + 3.
    const ParseCase cases[] = {
        {"comments between and inside entries",
         "/* header\n spans lines */\n\"a\" = \"A\"; // trailing\n\"b\" /* mid */ = // x\n \"B\";",
         {{"a", "A"}, {"b", "B"}}},
        {"escapes",
         R"("k" = "say \"hi\" \\ 1\n2\t3\r4 \'x\' \q";)",
         {{"k", "say \"hi\" \\ 1\n2\t3\r4 'x' q"}}},
        {"unicode escapes and surrogate pairs",
         R"("k" = "\u00e9\U4E2D\uD83D\uDE00";)",
         {{"k", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"}}},
        {"lone surrogates become replacement characters",
         R"("k" = "\uD83Dx\uDE00";)",
         {{"k", kReplacement + "x" + kReplacement}}},
        {"truncated unicode escape keeps the entry",
         "\"k\" = \"ab\\u12\";\n\"n\" = \"N\";",
         {{"k", "ab" + kReplacement + "12"}, {"n", "N"}}},
        {"backslash at the end of the file", "\"a\" = \"A\";\n\"k\" = \"ab\\", {{"a", "A"}}},
        {"raw UTF-8 and a multi-line value",
         "\"k\" = \"Größe\n日本語\";",
         {{"k", "Größe\n日本語"}}},
        {"invalid UTF-8 is replaced byte by byte",
         "\"k\" = \"x\xC3(\xC0\xAF\xED\xA0\x80\xF0\x9F\x98\";",
         {{"k", "x" + kReplacement + "(" + kReplacement + kReplacement + kReplacement +
                    kReplacement + kReplacement + kReplacement + kReplacement + kReplacement}}},
        {"duplicate keys: the last wins", "\"a\" = \"1\";\n\"a\" = \"2\";", {{"a", "2"}}},
        {"bare tokens and the key-only form",
         "a.b = value_1;\n\"solo\";",
         {{"a.b", "value_1"}, {"solo", "solo"}}},
        {"empty file", "", {}},
        {"only comments and blanks", "  /* a */ // b\n\n\t", {}},
        {"unterminated comment at the end", "\"a\" = \"A\"; /* open", {{"a", "A"}}},
        {"unterminated comment inside an entry", "\"a\" = /* open \"A\";", {}},
        {"unterminated string is skipped up to the next line",
         "\"a\" = \"oops\n\"b\" = \"B\";\n\"c\" = \"C\";",
         {{"b", "B"}, {"c", "C"}}},
        {"unterminated string with a semicolon inside",
         "\"a\" = \"x; \"b\" = \"B\";",
         {{"b", "B"}}},
        {"unterminated string at the end", "\"a\" = \"A\";\n\"b\" = \"never closed", {{"a", "A"}}},
        {"missing equals sign", "\"a\" \"A\";\n\"b\" = \"B\";", {{"b", "B"}}},
        {"missing value", "\"a\" = ;\n\"b\" = \"B\";", {{"b", "B"}}},
        {"missing semicolon", "\"a\" = \"A\"\n\"b\" = \"B\";", {{"b", "B"}}},
        {"missing semicolon at the end", "\"a\" = \"A\"", {}},
        {"two entries on a line, the first broken", "\"a\" \"A\"; \"b\" = \"B\";", {{"b", "B"}}},
        {"stray bytes",
         "\x01\xFF}{ garbage\n\"a\" = \"A\";\n=;;\n\"b\" = \"B\";",
         {{"a", "A"}, {"b", "B"}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF\"a\" = \"\xC3\xA9\";", {{"a", "\xC3\xA9"}}},
        {"UTF-16 little endian",
         utf16(u"\"a\" = \"\u00e9\U0001F600\";", false),
         {{"a", "\xC3\xA9\xF0\x9F\x98\x80"}}},
        {"UTF-16 big endian with an odd trailing byte",
         utf16(u"\"a\" = \"\u4e2d\";", true) + std::string(1, '\0'),
         {{"a", "\xE4\xB8\xAD"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringsTable::parse(c.input).entries(), c.expected);
    }
}

TEST(StringsTableTest, CountsSkippedEntries) {
    // Entry b lacks the equals sign and c lacks its value, which makes two skipped. A skipped key
    // reads as nullopt, not as an empty string.
    auto table = StringsTable::parse("\"a\" = \"A\";\n\"b\" \"B\";\n\"c\" = ;\n\"d\" = \"D\";");
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.skippedEntries(), 2u);
    EXPECT_EQ(table.value("d"), "D");
    EXPECT_EQ(table.value("b"), std::nullopt);
}

TEST(StringsTableTest, SurvivesHugeLinesAndEveryTruncation) {
    std::string huge(1 << 20, 'x');
    // The huge text appears twice: as a quoted value, which must be kept whole, and as a bare
    // token with no semicolon, which must be skipped without losing the entry on the next line.
    auto table = StringsTable::parse("\"big\" = \"" + huge + "\";\n" + huge + "\n\"a\" = \"A\";");
    EXPECT_EQ(table.value("big"), huge);
    EXPECT_EQ(table.value("a"), "A");

    // A file cut off anywhere must still parse without reading past its end.
    const std::string sample =
        "\xEF\xBB\xBF/* c */ \"k\\\"1\" = \"v\\u00e9\\uD83D\\uDE00\\n\xC3\xA9\"; // x\n"
        "bare = \"\xE6\x97\xA5\"; \"z\" = \"Z\";";
    // The length runs from the empty prefix to the whole sample, so cuts fall inside the
    // byte-order mark, the comment, escapes, a surrogate pair and multi-byte characters.
    for (size_t n = 0; n <= sample.size(); ++n) {
        // Below the full length no terminator follows the view, so the parser has to stop by
        // length.
        auto prefix = StringsTable::parse(std::string_view(sample).substr(0, n));
        // A cut may lose entries but must not create extra ones.
        EXPECT_LE(prefix.size(), 3u);
    }
    EXPECT_EQ(StringsTable::parse(sample).size(), 3u);
}

TEST(StringsTableTest, LoadFailsCleanlyOnMissingOrUnreadablePaths) {
    EXPECT_EQ(StringsTable::load("no/such/file.strings"), std::nullopt);
    // A directory exists and yet cannot be read as a file, so checking for existence alone would
    // not give nullopt.
    EXPECT_EQ(StringsTable::load("."), std::nullopt);
}

}  // namespace
}  // namespace kestro
