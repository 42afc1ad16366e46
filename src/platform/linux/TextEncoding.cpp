/*
 * Turns bytes of uncertain encoding into UTF-8. One function reads every byte as Latin-1; the
 * other keeps sequences that are already valid and treats only the remaining bytes as Latin-1, so
 * it has a result for malformed input too.
 */
#include "platform/linux/TextEncoding.h"

#include <cstddef>
#include <cstdint>

namespace kestro::TextEncoding {

namespace {

void appendLatin1(std::string& out, unsigned char byte) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        // Two bytes hold the upper 2 and the lower 6 bits: 0xE9 becomes 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

// Length of the valid UTF-8 sequence starting at `i`, or 0 when none starts there. Overlong
// forms, surrogates and code points past U+10FFFF are not valid.
size_t sequenceLength(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    size_t length;
    uint32_t min;
    uint32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min catches the overlong forms: 0xC0 0x80 decodes to 0, below the 0x80 where two-byte
    // sequences begin.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1) appendLatin1(out, static_cast<unsigned char>(c));
    return out;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (const size_t n = sequenceLength(text, i)) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            appendLatin1(out, static_cast<unsigned char>(text[i]));
            // Only one byte is used up, so the next gets its own check: 0xE9 0x74 gives 0xC3 0xA9,
            // then plain 0x74.
            ++i;
        }
    }
    return out;
}

}  // namespace kestro::TextEncoding
