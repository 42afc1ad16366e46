/*
 * Decodes a byte string of typed, named settings into a map, walking it once from front to back.
 * parse takes the byte order from the header and then reads a run of records; Reader holds the
 * position its reads share and checks the bytes left before moving it. Records carry no total
 * size, so each must be read in full to find the next.
 */
#include "platform/x11/XSettings.h"

namespace kestro {

namespace {

// Reads the property's fields in the byte order its first byte names.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool bigEndian = false;

    // Testing pos_ first keeps the unsigned subtraction from wrapping.
    bool has(std::size_t n) const { return pos_ <= bytes_.size() && bytes_.size() - pos_ >= n; }
    bool skip(std::size_t n) {
        if (!has(n)) return false;
        pos_ += n;
        return true;
    }
    bool card8(uint8_t& v) {
        if (!has(1)) return false;
        v = static_cast<uint8_t>(bytes_[pos_++]);
        return true;
    }
    bool card16(uint16_t& v) {
        if (!has(2)) return false;
        const auto a = static_cast<uint8_t>(bytes_[pos_]),
                   b = static_cast<uint8_t>(bytes_[pos_ + 1]);
        v = bigEndian ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
        pos_ += 2;
        return true;
    }
    bool card32(uint32_t& v) {
        uint16_t first = 0, second = 0;
        // has(4) comes first so that short input fails without consuming half the value.
        // Little-endian bytes 01 02 03 04 give 0x0201 and 0x0403, joined as 0x04030201.
        if (!has(4) || !card16(first) || !card16(second)) return false;
        v = bigEndian ? (uint32_t(first) << 16 | second) : (uint32_t(second) << 16 | first);
        return true;
    }
    // `n` bytes of text, then the padding to a multiple of four.
    bool text(std::size_t n, std::string& out) {
        // Five bytes of text take up eight. Where size_t has 32 bits, n + 3 can wrap to a small
        // number, which padded < n catches.
        const std::size_t padded = (n + 3) / 4 * 4;
        if (padded < n || !has(padded)) return false;
        out.assign(bytes_.substr(pos_, n));
        pos_ += padded;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::map<std::string, XSettings::Value> XSettings::parse(std::string_view bytes) {
    std::map<std::string, Value> settings;
    Reader in(bytes);
    uint8_t order = 0;
    uint32_t serial = 0, count = 0;
    if (!in.card8(order) || !in.skip(3)) return settings;
    // Must be set before the first multi-byte read; any order byte other than 1 means
    // little-endian here.
    in.bigEndian = order == 1;
    if (!in.card32(serial) || !in.card32(count)) return settings;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t type = 0;
        uint16_t nameLength = 0;
        uint32_t lastChange = 0;
        std::string name;
        if (!in.card8(type) || !in.skip(1) || !in.card16(nameLength) ||
            !in.text(nameLength, name) || !in.card32(lastChange))
            break;
        if (type == 0) {
            uint32_t v = 0;
            if (!in.card32(v)) break;
            // A repeated name overwrites the earlier value.
            settings[name] = static_cast<int32_t>(v);
        } else if (type == 1) {
            uint32_t length = 0;
            std::string v;
            if (!in.card32(length) || !in.text(length, v)) break;
            settings[name] = std::move(v);
        } else if (type == 2) {
            // Red, blue, green, alpha: the order the format has always had.
            Color c;
            if (!in.card16(c.red) || !in.card16(c.blue) || !in.card16(c.green) ||
                !in.card16(c.alpha))
                break;
            settings[name] = c;
        } else {
            break;  // an unknown type: its size is unknown too
        }
    }
    return settings;
}

}  // namespace kestro
