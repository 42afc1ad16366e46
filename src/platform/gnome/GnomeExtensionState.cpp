#include "platform/gnome/GnomeExtensionState.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kestro::GnomeExtensionState {

namespace {

constexpr int kFirstModuleVersion = 45;

// The leading number of `text`, or none.
std::optional<int> leadingNumber(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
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
    return *major >= kFirstModuleVersion ? Form::modules : Form::imports;
}

const char* folderOf(Form form) {
    return form == Form::modules ? "extensions-esm" : "extensions";
}

std::vector<int> shellVersions(const std::string& metadataJson) {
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
        return rest.empty() ? std::optional(out) : std::nullopt;
    }
    while (true) {
        skipSpace();
        if (rest.empty() || (rest.front() != '\'' && rest.front() != '"')) return std::nullopt;
        const char quote = rest.front();
        rest.remove_prefix(1);
        std::string item;
        while (!rest.empty() && rest.front() != quote) {
            if (rest.front() == '\\' && rest.size() > 1) rest.remove_prefix(1);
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
        rest.remove_prefix(1);
    }
}

std::string formatStringList(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += '\'';
        for (char c : list[i]) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        out += '\'';
    }
    return out + "]";
}

WindowControlObstacle obstacle(const Facts& facts) {
    if (facts.answering) return WindowControlObstacle::none;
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
    if (facts.listedDisabled || !facts.listedEnabled || facts.userExtensionsOff)
        return WindowControlObstacle::extensionOff;
    return WindowControlObstacle::extensionNeedsLogin;
}

}  // namespace kestro::GnomeExtensionState
