/*
 * Answers where the program's files lie, which languages the user prefers and which version was
 * built in. The resource folder is worked out from the directory given to the constructor and is
 * reported only if it exists. Languages go from the environment through languagesFrom, which hands
 * each locale name to folderFor and gathers the distinct folder names in order of preference.
 * Those two are static and work from their arguments alone.
 */
#include "platform/files/LinuxResources.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kestro {

namespace {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

}  // namespace

LinuxResources::LinuxResources(std::string executableDirectory)
    : executableDirectory_(std::move(executableDirectory)) {}

std::string LinuxResources::bundleDirectory() const {
    return executableDirectory_;
}

std::optional<std::string> LinuxResources::resourceDirectory() const {
    std::error_code ec;
    // "/usr/bin" leads to "/usr/share/kestro". The ".." is resolved in the text alone, without
    // following links.
    auto dir = (std::filesystem::path(executableDirectory_) / ".." / "share" / "kestro")
                   .lexically_normal();
    if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
    return dir.string();
}

std::vector<std::string> LinuxResources::preferredLanguages() const {
    return languagesFrom(env("LANGUAGE"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

std::optional<std::string> LinuxResources::folderFor(const std::string& locale) {
    // language[_territory][.codeset][@modifier]
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty()) return std::nullopt;
    if (name == "C" || name == "POSIX") return "en";
    // Lets "zh-TW" split into language and territory just as "zh_TW" does.
    std::replace(name.begin(), name.end(), '-', '_');
    const std::string language = name.substr(0, name.find('_'));
    const std::string territory =
        name.find('_') == std::string::npos ? "" : name.substr(name.find('_') + 1);
    if (language == "zh") {
        if (territory == "TW" || territory == "HK" || territory == "MO" || territory == "Hant")
            return "zh-Hant";
        return "zh-Hans";
    }
    // A name such as "_DE" is not empty but has no language part.
    if (language.empty()) return std::nullopt;
    return language;
}

std::vector<std::string> LinuxResources::languagesFrom(const std::optional<std::string>& language,
                                                       const std::optional<std::string>& lcAll,
                                                       const std::optional<std::string>& lcMessages,
                                                       const std::optional<std::string>& lang) {
    std::vector<std::string> result;
    auto add = [&result](const std::string& locale) {
        auto folder = folderFor(locale);
        // The first mention fixes a folder's place: "de_AT:de:en" gives de, then en.
        if (folder && std::find(result.begin(), result.end(), *folder) == result.end())
            result.push_back(*folder);
    };
    if (language) {
        std::istringstream list(*language);
        std::string item;
        while (std::getline(list, item, ':')) add(item);
    }
    // These are added even when LANGUAGE is set, as later choices behind its list.
    for (const auto* v : {&lcAll, &lcMessages, &lang})
        if (*v) add(**v);
    return result;
}

std::optional<std::string> LinuxResources::shortVersion() const {
#ifdef KESTRO_VERSION
    return std::string(KESTRO_VERSION);
#else
    return std::nullopt;
#endif
}

}  // namespace kestro
