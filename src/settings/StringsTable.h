#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// One `.strings` table: `"key" = "value";` entries with C comments and backslash escapes.
//
// The tables ship beside the program and may be edited by translators, so parsing is forgiving:
// an entry that does not parse is skipped and parsing picks up again at the next semicolon or
// line, whichever comes first. Text comes out as UTF-8 whatever the file's encoding (UTF-8 with
// or without a byte-order mark, or UTF-16 with one); invalid bytes become U+FFFD.
class StringsTable {
public:
    StringsTable() = default;

    static StringsTable parse(std::string_view data);
    // Reads and parses a file; nothing when it cannot be read.
    static std::optional<StringsTable> load(const std::string& path);

    std::optional<std::string> value(const std::string& key) const;
    const std::map<std::string, std::string>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    // Entries that were skipped while parsing.
    size_t skippedEntries() const { return skipped_; }

private:
    std::map<std::string, std::string> entries_;
    size_t skipped_ = 0;
};

}  // namespace kestro
