// A format and its arguments from the fuzzer's bytes. The formatter must never crash on a broken
// translation, must copy text without a '%' unchanged, and its output must stay in proportion to
// its input: each placeholder gives at most its padding and its argument.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/StringFormat.h"

namespace {

// The widest padding the formatter grants a placeholder.
constexpr size_t kMaxWidth = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<kestro::FormatArg> args;
    size_t longestArg = 0;
    const int count = in.ConsumeIntegralInRange<int>(0, 6);
    for (int k = 0; k < count; ++k) {
        if (in.ConsumeBool()) {
            args.emplace_back(in.ConsumeIntegral<int64_t>());
            longestArg = std::max<size_t>(longestArg, 20);
        } else {
            std::string text = in.ConsumeRandomLengthString(64);
            longestArg = std::max(longestArg, text.size());
            args.emplace_back(std::move(text));
        }
    }
    const std::string format = in.ConsumeRemainingBytesAsString();

    const std::string out = kestro::formatString(format, args);

    size_t placeholders = 0;
    for (char c : format) placeholders += c == '%';
    if (placeholders == 0 && out != format) std::abort();
    // Padding counts characters, so a padded multi-byte argument can take its width plus its bytes.
    const size_t perPlaceholder = kMaxWidth + longestArg + 1;
    if (out.size() > format.size() + placeholders * perPlaceholder) std::abort();
    return 0;
}
