/*
 * Fills printf-style placeholders from a list of strings and integers. formatString copies plain
 * text and hands each "%" to parseSpec, whose Spec then goes to render with the chosen argument.
 * The argument's own type decides how it is printed, so a mismatch with the conversion never reads
 * the wrong variant member.
 */
#include "settings/StringFormat.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

namespace {

// Wider padding than this is a broken format, not a layout wish.
constexpr size_t kMaxWidth = 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of digits; nothing when there is none. Saturates instead of overflowing.
std::optional<size_t> readNumber(std::string_view s, size_t& i) {
    if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
    size_t v = 0;
    while (i < s.size() && isDigit(s[i])) {
        // The cap keeps v * 10 + 9 far from overflow while the loop still consumes the whole run
        // of digits.
        v = std::min<size_t>(v * 10 + static_cast<size_t>(s[i] - '0'), 1'000'000);
        ++i;
    }
    return v;
}

// Counts the bytes that do not continue a UTF-8 sequence, so "é", two bytes long, takes one column
// of the width.
size_t codePoints(const std::string& s) {
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string argText(const FormatArg& arg) {
    if (auto* s = std::get_if<std::string>(&arg)) return *s;
    return std::to_string(std::get<int64_t>(arg));
}

struct Spec {
    std::optional<size_t> position;  // 1-based
    bool leftAlign = false;
    bool zeroPad = false;
    bool plus = false;
    bool space = false;
    size_t width = 0;
    char conversion = 0;
};

// Parses the conversion that starts after a '%' at `i`. On success `i` is past it.
std::optional<Spec> parseSpec(std::string_view f, size_t& i) {
    Spec spec;
    size_t k = i;
    size_t digitsStart = k;
    // Digits are a position only when "$" follows. In "%05d" the number 5 is read first, then k
    // goes back so that "0" is taken as the zero flag and 5 as the width.
    if (auto n = readNumber(f, k); n && k < f.size() && f[k] == '$') {
        spec.position = *n;
        ++k;
    } else {
        k = digitsStart;
    }
    for (; k < f.size(); ++k) {
        char c = f[k];
        if (c == '-')
            spec.leftAlign = true;
        else if (c == '0')
            spec.zeroPad = true;
        else if (c == '+')
            spec.plus = true;
        else if (c == ' ')
            spec.space = true;
        else if (c != '#' && c != '\'')
            break;
    }
    if (auto w = readNumber(f, k)) spec.width = std::min(*w, kMaxWidth);
    if (k < f.size() && f[k] == '.') {  // precision: accepted, not used
        ++k;
        readNumber(f, k);
    }
    while (k < f.size() && std::string_view("hlqLzjt").find(f[k]) != std::string_view::npos) ++k;
    // The text ended inside the placeholder. Here and below, i is left untouched so that the
    // caller can keep the characters as text.
    if (k >= f.size()) return std::nullopt;
    char c = f[k];
    if (c != '@' && c != 's' && c != 'd' && c != 'i' && c != 'u') return std::nullopt;
    spec.conversion = c;
    i = k + 1;
    return spec;
}

std::string render(const Spec& spec, const FormatArg* arg) {
    // A placeholder without a matching argument vanishes from the output.
    if (!arg) return {};
    std::string body = argText(*arg);
    // A string given to %d is printed as it is, without a sign or zero padding.
    bool numeric =
        spec.conversion != '@' && spec.conversion != 's' && std::holds_alternative<int64_t>(*arg);
    // The sign is kept apart so that zeros go after it: -42 with "%05d" has length 3 and pad 2,
    // giving "-0042".
    std::string sign;
    if (numeric) {
        if (body.starts_with('-')) {
            sign = "-";
            body.erase(0, 1);
        } else if (spec.plus) {
            sign = "+";
        } else if (spec.space) {
            sign = " ";
        }
    }
    size_t length = codePoints(sign) + codePoints(body);
    if (length >= spec.width) return sign + body;
    size_t pad = spec.width - length;
    // Tested before zeroPad, so "-" overrides "0"; zeros on the right would change the number.
    if (spec.leftAlign) return sign + body + std::string(pad, ' ');
    if (numeric && spec.zeroPad) return sign + std::string(pad, '0') + body;
    return std::string(pad, ' ') + sign + body;
}

}  // namespace

std::string formatString(const std::string& format, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(format.size());
    size_t next = 0;  // the argument of the next placeholder without a position
    size_t i = 0;
    while (i < format.size()) {
        size_t pct = format.find('%', i);
        if (pct == std::string::npos) {
            out.append(format, i, std::string::npos);
            break;
        }
        out.append(format, i, pct - i);
        // Text from an argument goes straight to out and is not scanned again, so a "%" inside it
        // stays literal.
        i = pct + 1;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        auto spec = parseSpec(format, i);
        if (!spec) {
            out += '%';  // not a conversion this program fills: keep it as written
            continue;
        }
        // Positions do not advance the counter: "%2$@ %@" with a and b gives "b a". Position 0
        // matches no argument.
        size_t index = spec->position ? *spec->position : ++next;
        const FormatArg* arg = index >= 1 && index <= args.size() ? &args[index - 1] : nullptr;
        out += render(*spec, arg);
    }
    return out;
}

}  // namespace kestro
