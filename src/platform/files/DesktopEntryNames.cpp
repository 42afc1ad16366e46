/*
 * Turns a window's class and instance into a readable application name by indexing .desktop files
 * and searching that index. A lookup through nameFor first compares the folders' modification
 * times with the remembered ones and rescans when they differ. It then picks an entry through ever
 * looser tests and chooses the name in the wanted language. The index keeps the order of the
 * folders given to the constructor, so their precedence also settles which of several equally good
 * entries is found.
 */
#include "platform/files/DesktopEntryNames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <system_error>

namespace kestro {

namespace fs = std::filesystem;

namespace {

// An entry larger than this is no launcher's.
constexpr std::uintmax_t kMaxEntrySize = 256 * 1024;

std::string lower(std::string s) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII UTF-8 text would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    // A blank string has to leave here: substr would throw when given npos as its start.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The escapes of a string value: \s \n \t \r \\.
std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Stepping i here consumes both characters of the escape, so \\s becomes \s and not a
        // backslash followed by a space.
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            // An unknown escape passes through whole: \; stays \;.
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> readGroup(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::error_code ec;
    // On an error file_size returns the largest uintmax_t and sets ec, so a missing file yields no
    // keys, just as an oversized one does.
    if (fs::file_size(file, ec) > kMaxEntrySize || ec) return keys;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            // The group comes first; whatever follows it is of no interest here.
            if (inGroup) break;
            // Any other group ahead of the wanted one leaves inGroup false, so its keys are
            // skipped.
            inGroup = t == "[Desktop Entry]";
            continue;
        }
        const auto eq = t.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        // emplace leaves an existing key alone, so the first of repeated keys counts. The values
        // are still escaped here, which lets a leading \s survive the trimming.
        keys.emplace(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
    }
    return keys;
}

// The locale names a language folder stands for, most specific first.
std::vector<std::string> localesOf(const std::string& language) {
    if (language == "zh-Hans") return {"zh_CN", "zh_SG", "zh"};
    if (language == "zh-Hant") return {"zh_TW", "zh_HK", "zh"};
    // "pt-BR" gives pt_BR and then pt, while "de" gives just de. The list is never empty and ends
    // with the bare language, and localizedName relies on both.
    std::string locale = language;
    std::replace(locale.begin(), locale.end(), '-', '_');
    std::vector<std::string> out{locale};
    if (const auto cut = locale.find('_'); cut != std::string::npos)
        out.push_back(locale.substr(0, cut));
    return out;
}

bool isTrue(const std::map<std::string, std::string>& keys, const std::string& key) {
    auto it = keys.find(key);
    return it != keys.end() && lower(it->second) == "true";
}

}  // namespace

DesktopEntryNames::DesktopEntryNames(std::vector<fs::path> dataFolders) {
    for (auto& folder : dataFolders) folders_.push_back(std::move(folder) / "applications");
}

std::vector<fs::path> DesktopEntryNames::defaultDataFolders() {
    std::vector<fs::path> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    // A relative XDG_DATA_HOME counts as unset, so HOME is tried next. When neither is absolute,
    // the list has no folder of the user's own.
    if (home && home[0] == '/')
        folders.emplace_back(home);
    else if (user && user[0] == '/')
        folders.push_back(fs::path(user) / ".local" / "share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // A variable that is set but empty gets the default list too.
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(list, dir, ':'))
        if (!dir.empty() && dir[0] == '/') folders.emplace_back(dir);
    return folders;
}

std::optional<std::string> DesktopEntryNames::localizedName(
    const std::map<std::string, std::string>& keys, const std::string& language) {
    const auto locales = localesOf(language);
    for (const auto& locale : locales)
        if (auto it = keys.find("Name[" + locale + "]"); it != keys.end() && !it->second.empty())
            return unescaped(it->second);
    // A name for a country of the same language (Name[de_DE] for "de").
    const std::string prefix = "Name[" + locales.back() + "_";
    // The map is sorted, so all keys with this prefix stand together from lower_bound on, and the
    // loop can stop at the first one without it. For "pt-BR" this finds Name[pt_PT] when neither
    // Name[pt_BR] nor Name[pt] has text.
    for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.rfind(prefix, 0) == 0;
         ++it)
        if (!it->second.empty()) return unescaped(it->second);
    if (auto it = keys.find("Name"); it != keys.end() && !it->second.empty())
        return unescaped(it->second);
    return std::nullopt;
}

void DesktopEntryNames::refreshIfChanged() {
    // The stamps are taken before the scan, so a folder changed while it is being read differs
    // again at the next call. A folder that does not exist gets file_time_type::min(), so its
    // later creation is noticed as well.
    std::vector<fs::file_time_type> stamps;
    for (const auto& folder : folders_) {
        std::error_code ec;
        stamps.push_back(fs::last_write_time(folder, ec));
    }
    if (scanned_ && stamps == stamps_) return;
    stamps_ = std::move(stamps);
    scan();
}

void DesktopEntryNames::scan() {
    scanned_ = true;
    entries_.clear();
    // Holds every id met so far, including those of entries that are then rejected, which is how a
    // Hidden entry in an earlier folder masks one in a later folder.
    std::set<std::string> seen;
    for (const auto& folder : folders_) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            // Direct children have depth 0, so files down to depth 4 are listed but folders at
            // that depth are not entered.
            if (it.depth() > 3) it.disable_recursion_pending();
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        }
        // Directory order is unspecified; sorting makes the choice between equally good entries
        // repeatable.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // kde/foo.desktop gets the id "kde-foo". Only the last extension is removed, so
            // org.gnome.Calculator.desktop keeps its inner dots, which the last tier of match
            // needs.
            std::string id = file.lexically_relative(folder).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The first folder that has an entry decides, also when it hides it.
            if (!seen.insert(id).second) continue;
            auto keys = readGroup(file);
            auto type = keys.find("Type");
            if (type == keys.end() || type->second != "Application" || isTrue(keys, "Hidden"))
                continue;
            Entry entry;
            entry.id = std::move(id);
            // An empty value is treated as absent, so a window with an empty class cannot match an
            // entry through it.
            if (auto it = keys.find("StartupWMClass"); it != keys.end() && !it->second.empty())
                entry.startupWMClass = unescaped(it->second);
            for (auto& [key, value] : keys)
                if (key == "Name" || key.rfind("Name[", 0) == 0) entry.names.emplace(key, value);
            entry.noDisplay = isTrue(keys, "NoDisplay");
            if (!entry.names.empty()) entries_.push_back(std::move(entry));
        }
    }
}

const DesktopEntryNames::Entry* DesktopEntryNames::match(const std::string& wmClass,
                                                         const std::string& instance) const {
    // The lowercase copies serve the looser tiers; the first two compare the exact spelling. An
    // empty instance is ruled out in each tier, as it says nothing about the application.
    const std::string cls = lower(wmClass), inst = lower(instance);
    // From the surest sign to the loosest; a launcher shown in menus before a hidden helper.
    const std::vector<std::function<bool(const Entry&)>> tiers = {
        [&](const Entry& e) { return e.startupWMClass == wmClass; },
        [&](const Entry& e) { return !instance.empty() && e.startupWMClass == instance; },
        [&](const Entry& e) {
            return e.startupWMClass && (lower(*e.startupWMClass) == cls ||
                                        (!inst.empty() && lower(*e.startupWMClass) == inst));
        },
        [&](const Entry& e) {
            const std::string id = lower(e.id);
            return id == cls || (!inst.empty() && id == inst);
        },
        // Reverse-domain names: org.gnome.Calculator for a class "gnome-calculator" is not
        // guessed, but org.example.Editor for "editor" is.
        [&](const Entry& e) {
            // "org.example.Editor" is reduced to "editor" here. An id without a dot was already
            // compared whole in the tier before.
            const std::string id = lower(e.id);
            const auto dot = id.rfind('.');
            if (dot == std::string::npos) return false;
            const std::string last = id.substr(dot + 1);
            return last == cls || (!inst.empty() && last == inst);
        },
    };
    // The tier is the outermost loop, so a NoDisplay entry that passes a stricter test beats a
    // visible one that passes only a looser test. Visibility decides within a tier, then the order
    // of the index.
    for (const auto& tier : tiers)
        for (bool hidden : {false, true})
            for (const auto& entry : entries_)
                if (entry.noDisplay == hidden && tier(entry)) return &entry;
    return nullptr;
}

std::optional<std::string> DesktopEntryNames::nameFor(const std::string& wmClass,
                                                      const std::string& instance,
                                                      const std::string& language) {
    if (wmClass.empty() && instance.empty()) return std::nullopt;
    refreshIfChanged();
    // The pointer leads into entries_, which a scan clears, so the refresh has to come before the
    // match and the pointer must not be kept beyond this call.
    const Entry* entry = match(wmClass, instance);
    if (!entry) return std::nullopt;
    return localizedName(entry->names, language);
}

}  // namespace kestro
