/*
 * Holds the decisions about the extension as plain functions of their arguments, with no files,
 * processes or D-Bus calls. majorVersion is the base for choosing a form and for reading metadata,
 * so both judge a version text alike. parseStringList and formatStringList are a pair: what the
 * second writes, escapes included, the first reads back, which keeps the user's other entries
 * intact when the list is rewritten. obstacle weighs the gathered facts in a fixed order.
 */
#include "platform/gnome/GnomeExtensionState.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace kestro::GnomeExtensionState {

namespace {

constexpr int kFirstModuleVersion = 45;

// The leading number of `text`, or none.
std::optional<int> leadingNumber(std::string_view text) {
    int value = 0;
    // Reading stops at the first character that is not a digit, so "43.9" gives 43 and "46.rc"
    // gives 46. Text without a number in front, or one too large for an int, gives none.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// One escape of GVariant's text format after its backslash; false for one it does not have.
bool unescape(std::string_view& rest, std::string& out) {
    if (rest.empty()) return false;
    const char c = rest.front();
    rest.remove_prefix(1);
    // The two strings run in parallel: 'n' is at index 3 here, and index 3 below is the newline. A
    // change to one needs the same change to the other.
    static constexpr std::string_view kShort = "abfnrtv";
    static constexpr std::string_view kMeaning = "\a\b\f\n\r\t\v";
    if (const auto at = kShort.find(c); at != std::string_view::npos) {
        out += kMeaning[at];
        return true;
    }
    if (c != 'u' && c != 'U') {
        out += c;  // \\, \', \" and any other character stand for themselves
        return true;
    }
    const std::size_t digits = c == 'u' ? 4 : 8;
    if (rest.size() < digits) return false;
    uint32_t code = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, code, 16);
    // The check on `end` refuses a number cut short: in "12g4" reading stops at the 'g' after two
    // digits. 0x10ffff is the last code point of Unicode.
    if (error != std::errc() || end != rest.data() + digits || code > 0x10ffff) return false;
    rest.remove_prefix(digits);
    // UTF-8, as GLib writes the character.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // U+00E9 has 0xe9 >> 6 = 3 and 0xe9 & 0x3f = 0x29, which gives the bytes 0xc3 0xa9. The
        // longer forms below split the code into groups of six bits in the same way.
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
    return true;
}

}  // namespace

std::optional<int> majorVersion(const std::string& shellVersion) {
    const auto major = leadingNumber(shellVersion);
    // The Shell's versions were 3.x up to 3.38, then 40 and up.
    if (!major || *major < 3) return std::nullopt;
    return major;
}

std::optional<Form> formFor(const std::string& shellVersion) {
    const auto major = majorVersion(shellVersion);
    if (!major) return std::nullopt;
    // Versions below 45 get the `imports` form, also the old 3.x ones: "3.38" has the major
    // version 3.
    return *major >= kFirstModuleVersion ? Form::modules : Form::imports;
}

const char* folderOf(Form form) {
    return form == Form::modules ? "extensions-esm" : "extensions";
}

std::vector<int> shellVersions(const std::string& metadataJson) {
    // With exceptions switched off, broken JSON gives a discarded value, which is not an object
    // and so ends in the empty list below.
    const auto doc = nlohmann::json::parse(metadataJson, nullptr, false);
    std::vector<int> out;
    if (!doc.is_object() || !doc.contains("shell-version") || !doc["shell-version"].is_array())
        return out;
    for (const auto& v : doc["shell-version"])
        if (v.is_string())
            if (auto major = majorVersion(v.get<std::string>())) out.push_back(*major);
    return out;
}

std::optional<std::vector<std::string>> parseStringList(const std::string& text) {
    std::string_view rest = text;
    const auto skipSpace = [&rest] {
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
            rest.remove_prefix(1);
    };
    skipSpace();
    // GVariant prints an empty list with its type in front, as there is no item to show it.
    if (rest.substr(0, 3) == "@as") {
        rest.remove_prefix(3);
        skipSpace();
    }
    if (rest.empty() || rest.front() != '[') return std::nullopt;
    rest.remove_prefix(1);
    std::vector<std::string> out;
    skipSpace();
    if (!rest.empty() && rest.front() == ']') {
        rest.remove_prefix(1);
        skipSpace();
        // Text after the closing bracket makes the whole value unreadable, rather than being
        // dropped.
        return rest.empty() ? std::optional(out) : std::nullopt;
    }
    while (true) {
        skipSpace();
        if (rest.empty() || (rest.front() != '\'' && rest.front() != '"')) return std::nullopt;
        const char quote = rest.front();
        rest.remove_prefix(1);
        std::string item;
        while (!rest.empty() && rest.front() != quote) {
            // The escape is taken whole, so an escaped quote joins the item and does not end it. A
            // quote of the other kind needs no escape: "it's" in double quotes is one item.
            if (rest.front() == '\\') {
                rest.remove_prefix(1);
                if (!unescape(rest, item)) return std::nullopt;
                continue;
            }
            item += rest.front();
            rest.remove_prefix(1);
        }
        if (rest.empty()) return std::nullopt;
        rest.remove_prefix(1);
        out.push_back(std::move(item));
        skipSpace();
        if (rest.empty()) return std::nullopt;
        if (rest.front() == ']') {
            rest.remove_prefix(1);
            skipSpace();
            return rest.empty() ? std::optional(out) : std::nullopt;
        }
        if (rest.front() != ',') return std::nullopt;
        // The next round demands another string, so a comma just before the closing bracket gives
        // none.
        rest.remove_prefix(1);
    }
}

std::string formatStringList(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += '\'';
        for (char c : list[i]) {
            // GVariant's text format: the quote and the backslash escaped, control characters
            // written as escapes so that the value reads back as it was.
            static constexpr std::string_view kControls = "\a\b\f\n\r\t\v";
            static constexpr std::string_view kNames = "abfnrtv";
            if (c == '\'' || c == '\\') {
                out += '\\';
                out += c;
            } else if (const auto at = kControls.find(c); at != std::string_view::npos) {
                out += '\\';
                out += kNames[at];
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                // Bytes of 0x80 and above pass through unchanged, which keeps UTF-8 whole. The
                // cast to unsigned char above is what stops them from counting as below 0x20 where
                // char is signed.
                out += c;
            }
        }
        out += '\'';
    }
    return out + "]";
}

WindowControlObstacle obstacle(const Facts& facts) {
    if (facts.answering) return WindowControlObstacle::none;
    // What the Shell reports goes before files and settings. Only without a state, or with
    // kStateUninstalled, do the checks after the switch decide.
    if (facts.shellState) {
        switch (*facts.shellState) {
            case kStateDisabled:
            case kStateInitialized:
                return WindowControlObstacle::extensionOff;
            case kStateUninstalled:
                break;
            default:
                // Enabled yet silent, failed, or written for another Shell.
                return WindowControlObstacle::extensionMissing;
        }
    }
    // The Shell does not know it: a copy installed since it started loads at the next login,
    // if the user's settings let it.
    if (!facts.installed) return WindowControlObstacle::extensionMissing;
    // Installed and listed as enabled gives extensionNeedsLogin; the same with userExtensionsOff
    // gives extensionOff, because a login alone would not load it.
    if (facts.listedDisabled || !facts.listedEnabled || facts.userExtensionsOff)
        return WindowControlObstacle::extensionOff;
    return WindowControlObstacle::extensionNeedsLogin;
}

}  // namespace kestro::GnomeExtensionState
