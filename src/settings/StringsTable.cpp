/*
 * Turns the bytes of a `.strings` file into a map of UTF-8 keys and values. load reads the whole
 * file and hands it to parse, which picks the encoding by the byte-order mark and runs one Parser
 * over the text. The Parser only views that text and shares a single cursor between its read
 * steps, so the text must stay alive until run returns. A failed entry is counted and passed over,
 * while an unclosed string or comment ends the run with the entries read so far kept.
 */
#include "settings/StringsTable.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Utf8.h"

namespace kestro {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates and values above 0x10FFFF have no valid UTF-8 form, so they are replaced before
// encoding. U+00E9 takes the two-byte branch: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16ToUtf8(std::string_view data, bool bigEndian) {
    std::string out;
    out.reserve(data.size());
    auto unit = [&](size_t at) -> char16_t {
        // Without the unsigned cast, a byte from 0x80 up could become negative where char is
        // signed, and its sign bits would spoil the combined unit.
        auto b0 = static_cast<unsigned char>(data[at]);
        auto b1 = static_cast<unsigned char>(data[at + 1]);
        return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    };
    // A trailing odd byte is not a code unit and is dropped.
    size_t units = data.size() / 2;
    for (size_t k = 0; k < units; ++k) {
        char16_t u = unit(k * 2);
        // A high surrogate in the last unit has no partner to read, so it falls through to the
        // single-unit case.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            char16_t low = unit((k + 1) * 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 is 0xF600, plus 0x10000 is
                // U+1F600.
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        appendUtf8(out, u);  // lone surrogates come out as U+FFFD
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '$' || c == ':';
}

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    void run(std::map<std::string, std::string>& entries, size_t& skipped) {
        // Blanks are skipped before the end test, so blanks or comments after the last entry are
        // not taken for a broken one.
        while (skipBlank(), i_ < s_.size()) {
            size_t start = i_;
            if (auto entry = readEntry()) {
                // A key that appears twice keeps its later value.
                entries[std::move(entry->first)] = std::move(entry->second);
                continue;
            }
            ++skipped;
            // A string or comment left open swallows the rest of the file: nothing after it can
            // be read reliably, and rescanning it from every later line would be quadratic.
            if (runaway_) return;
            // The search starts from the entry's beginning, not from the cursor, which may already
            // be inside the next entry. In `a = `, line break, `b = c;` the failed read takes b as
            // the value of a; going back to the first line's end still finds b. The + 1 guarantees
            // progress even when the bad entry starts with a semicolon.
            size_t next = s_.find_first_of(";\n", start + 1);
            i_ = next == std::string_view::npos ? s_.size() : next + 1;
        }
    }

private:
    // Expects the cursor on a non-blank character. On failure the cursor stays where reading
    // stopped; run sets it anew.
    std::optional<std::pair<std::string, std::string>> readEntry() {
        auto key = readToken();
        if (!key) return std::nullopt;
        skipBlank();
        if (peek() == ';') {  // `"key";` stands for `"key" = "key";`
            ++i_;
            std::string value = *key;
            return std::pair{std::move(*key), std::move(value)};
        }
        if (peek() != '=') return std::nullopt;
        ++i_;
        skipBlank();
        auto value = readToken();
        if (!value) return std::nullopt;
        skipBlank();
        if (peek() != ';') return std::nullopt;
        ++i_;
        return std::pair{std::move(*key), std::move(*value)};
    }

    // At the end it gives a NUL, which matches none of the characters callers test for, so they
    // need no bounds check.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    void skipBlank() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                size_t end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) {
                    i_ = s_.size();
                    runaway_ = true;
                    return;
                }
                i_ = end + 2;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                size_t end = s_.find('\n', i_ + 2);
                i_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // An empty quoted string is a valid token; a bare word needs at least one character.
    std::optional<std::string> readToken() {
        if (i_ >= s_.size()) return std::nullopt;
        if (s_[i_] == '"') return readQuoted();
        if (!isBareChar(s_[i_])) return std::nullopt;
        size_t start = i_;
        while (i_ < s_.size() && isBareChar(s_[i_])) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    std::optional<std::string> readQuoted() {
        std::string out;
        ++i_;  // opening quote
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c == '\\') {
                // A backslash as the very last byte escapes nothing, so the string counts as left
                // open.
                if (i_ + 1 >= s_.size()) break;
                readEscape(out);
                continue;
            }
            size_t n = utf8SequenceLength(s_.substr(i_));
            // One U+FFFD stands for one bad byte, and reading tries again at the very next byte.
            if (n == 0) {
                appendUtf8(out, kReplacement);
                ++i_;
            } else {
                out.append(s_.substr(i_, n));
                i_ += n;
            }
        }
        runaway_ = true;
        i_ = s_.size();
        return std::nullopt;
    }

    // At a backslash with at least one byte after it.
    void readEscape(std::string& out) {
        char e = s_[i_ + 1];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '\'':
                out += '\'';
                break;
            case 'u':
            case 'U': {
                i_ += 2;
                auto unit = readHex4();
                if (!unit) {
                    appendUtf8(out, kReplacement);
                    return;
                }
                char32_t cp = *unit;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    size_t save = i_;
                    std::optional<char32_t> low;
                    if (i_ + 1 < s_.size() && s_[i_] == '\\' &&
                        (s_[i_ + 1] == 'u' || s_[i_ + 1] == 'U')) {
                        i_ += 2;
                        low = readHex4();
                    }
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    } else {
                        i_ = save;  // whatever follows is read on its own
                        cp = kReplacement;
                    }
                }
                appendUtf8(out, cp);
                return;
            }
            default:
                // An unknown escape stands for the character itself, which the caller then reads
                // with the usual UTF-8 check.
                ++i_;
                return;
        }
        i_ += 2;
    }

    // All or nothing: the cursor moves only after four valid digits. The subtraction cannot wrap,
    // because readEscape has checked that the two bytes it steps over exist.
    std::optional<char32_t> readHex4() {
        if (s_.size() - i_ < 4) return std::nullopt;
        char32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            int d = hexDigit(s_[i_ + k]);
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<char32_t>(d);
        }
        i_ += 4;
        return v;
    }

    std::string_view s_;
    size_t i_ = 0;
    bool runaway_ = false;
};

}  // namespace

StringsTable StringsTable::parse(std::string_view data) {
    // Owns the converted text that data views from then on, so it must live until the Parser is
    // done. The table holds its own strings and does not depend on it.
    std::string converted;
    if (data.starts_with("\xEF\xBB\xBF")) {
        data.remove_prefix(3);
    } else if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) {
        converted = utf16ToUtf8(data.substr(2), data[0] == '\xFE');
        data = converted;
    }
    StringsTable table;
    Parser(data).run(table.entries_, table.skipped_);
    return table;
}

std::optional<StringsTable> StringsTable::load(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(static_cast<size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // The file may have shrunk since its size was taken, so only the bytes really read are kept.
    // Such a short read sets eof and fail but not bad, and is still parsed; an empty file gives an
    // empty table.
    data.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return parse(data);
}

std::optional<std::string> StringsTable::value(const std::string& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kestro
