#include "settings/L10n.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "platform/Platform.h"
#include "settings/StringFormat.h"
#include "settings/StringsTable.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLanguageKey = "appLanguage";
constexpr const char* kBundleName = "Kestro_Kestro.bundle";
constexpr const char* kTableName = "Localizable.strings";
constexpr const char* kDevelopmentLanguage = "en";

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::vector<std::string> split(std::string_view tag, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= tag.size()) {
        size_t end = tag.find(separator, start);
        if (end == std::string_view::npos) end = tag.size();
        if (end > start) parts.emplace_back(tag.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folder names worth trying for one of the desktop's languages, best first. Accepts folder names
// ("zh-Hans"), language tags ("de-DE", "zh-Hans-CN") and POSIX locales ("pt_BR.UTF-8@euro").
std::vector<std::string> folderCandidates(std::string_view language) {
    language = language.substr(0, language.find_first_of(".@"));
    std::string tag(language);
    for (char& c : tag)
        if (c == '_') c = '-';
    if (tag == "C" || tag == "POSIX") return {kDevelopmentLanguage};

    std::vector<std::string> parts = split(tag, '-');
    if (parts.empty()) return {};
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string& p = parts[k];
        for (char& c : p) c = lower(c);
        if (k > 0 && p.size() == 4) p[0] = upper(p[0]);  // script: "Hans"
        if (k > 0 && p.size() == 2)
            for (char& c : p) c = upper(c);  // region: "CN"
    }

    // Longest first: "zh-Hans-CN", "zh-Hans", "zh".
    std::vector<std::string> candidates(parts.size());
    std::string prefix;
    for (size_t k = 0; k < parts.size(); ++k) {
        prefix += (k == 0 ? "" : "-") + parts[k];
        candidates[parts.size() - 1 - k] = prefix;
    }
    if (parts[0] == "zh") {
        // Chinese is chosen by script; a region stands for the script it is written in there.
        bool traditional = false;
        for (size_t k = 1; k < parts.size(); ++k)
            if (parts[k] == "Hant" || parts[k] == "TW" || parts[k] == "HK" || parts[k] == "MO")
                traditional = true;
        // Just before the bare language, which stays the last resort.
        candidates.back() = traditional ? "zh-Hant" : "zh-Hans";
        candidates.emplace_back("zh");
    }
    return candidates;
}

}  // namespace

// What the lookups keep for the life of one platform: where the resource bundle is and the tables
// read so far, so that a lookup does not reread a file.
class L10n::Bundle {
public:
    ~Bundle() = default;

    static Bundle& shared() { return Platform::current().shared<Bundle>(); }

    // Found once: beside the installed resources, beside the executable, or inside an application
    // bundle's Contents/Resources. When there is none, the program's own directory stands in.
    const std::string& resourceBundle() {
        if (!resourceBundle_) {
            Resources& resources = Platform::current().resources();
            std::vector<std::string> candidates;
            if (auto dir = resources.resourceDirectory())
                candidates.push_back(*dir + "/" + kBundleName);
            std::string own = resources.bundleDirectory();
            candidates.push_back(own + "/" + kBundleName);
            candidates.push_back(own + "/Contents/Resources/" + kBundleName);
            resourceBundle_ = own;
            for (const auto& c : candidates) {
                if (isDirectory(c)) {
                    resourceBundle_ = c;
                    break;
                }
            }
        }
        return *resourceBundle_;
    }

    const StringsTable* table(const std::string& path) {
        auto it = tables_.find(path);
        if (it == tables_.end()) it = tables_.emplace(path, StringsTable::load(path)).first;
        return it->second ? &*it->second : nullptr;
    }

private:
    friend class Platform;
    Bundle() = default;

    std::optional<std::string> resourceBundle_;
    std::map<std::string, std::optional<StringsTable>> tables_;
};

namespace {

std::string lprojRoot(const std::string& bundle) {
    std::string contents = bundle + "/Contents/Resources";
    return isDirectory(contents) ? contents : bundle;
}

std::optional<std::string> languageFolder(const std::string& root, const std::string& name) {
    std::string folder = root + "/" + name + ".lproj";
    if (isDirectory(folder)) return folder;
    return std::nullopt;
}

// The folder chosen for the `system` setting: the first of the desktop's languages that has
// one, else the language the texts are written in first.
std::optional<std::string> systemFolder(const std::string& root) {
    for (const auto& language : Platform::current().resources().preferredLanguages())
        for (const auto& candidate : folderCandidates(language))
            if (auto folder = languageFolder(root, candidate)) return folder;
    return languageFolder(root, kDevelopmentLanguage);
}

}  // namespace

AppLanguage L10n::currentLanguage() {
    auto stored = Platform::current().userDefaults().string(kLanguageKey);
    if (!stored) return AppLanguage::system;
    return AppLanguages::fromRawValue(*stored).value_or(AppLanguage::system);
}

bool L10n::setLanguage(AppLanguage language) {
    Platform& platform = Platform::current();
    const bool stored =
        language == AppLanguage::system
            ? platform.userDefaults().remove(kLanguageKey)
            : platform.userDefaults().set(kLanguageKey, AppLanguages::rawValue(language));
    platform.notificationCenter().post(kLanguageDidChangeNotification);
    return stored;
}

// The stored choice when it has a table, else the desktop's.
std::optional<std::string> L10n::activeFolder() {
    std::string root = lprojRoot(Bundle::shared().resourceBundle());
    std::optional<std::string> folder;
    AppLanguage language = currentLanguage();
    if (language != AppLanguage::system)
        folder = languageFolder(root, AppLanguages::rawValue(language));
    if (!folder) folder = systemFolder(root);
    return folder;
}

std::string L10n::activeLanguage() {
    if (!Platform::isInstalled()) return kDevelopmentLanguage;
    auto folder = activeFolder();
    if (!folder) return kDevelopmentLanguage;
    return fs::path(*folder).stem().string();
}

std::string L10n::text(const std::string& key) {
    if (!Platform::isInstalled()) return key;
    auto folder = activeFolder();
    if (!folder) return key;

    const StringsTable* table = Bundle::shared().table(*folder + "/" + kTableName);
    if (!table) return key;
    return table->value(key).value_or(key);
}

std::string L10n::format(const std::string& key, const std::vector<FormatArg>& args) {
    return formatString(text(key), args);
}

}  // namespace kestro
