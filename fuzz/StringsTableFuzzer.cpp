// Any bytes as a `.strings` table: the parser must not crash, and every key and value it keeps
// must be well-formed UTF-8, whatever the file's encoding was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/StringsTable.h"

namespace {

bool wellFormedUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            n = 1, cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2, cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3, cp = b & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;  // cut short at the end
        for (size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto table =
        kestro::StringsTable::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [key, value] : table.entries())
        if (!wellFormedUtf8(key) || !wellFormedUtf8(value)) std::abort();
    return 0;
}
