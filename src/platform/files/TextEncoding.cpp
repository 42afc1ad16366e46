/*
 * Turns bytes of uncertain encoding into UTF-8, with appendLatin1 as the shared step that encodes
 * one byte. validUtf8 copies whole valid sequences and uses that step for a single byte wherever
 * none starts.
 */
#include "platform/files/TextEncoding.h"

#include <cstddef>
#include <cstdint>

#include "platform/Utf8.h"

namespace kestro::TextEncoding {

namespace {

void appendLatin1(std::string& out, unsigned char byte) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        // 0xE9 becomes 0xC3 0xA9; two bytes are enough up to 0xFF.
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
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
        if (const size_t n = utf8SequenceLength(text.substr(i))) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            appendLatin1(out, static_cast<unsigned char>(text[i]));
            // Moves on by one byte only, since a valid sequence may start at the next.
            ++i;
        }
    }
    return out;
}

}  // namespace kestro::TextEncoding
