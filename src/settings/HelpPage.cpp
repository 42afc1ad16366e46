/*
 * Finds a help page on disk for the active language and turns a path into a file URL; path yields
 * the absolute form that fileURL expects.
 */
#include "settings/HelpPage.h"

#include <filesystem>
#include <vector>

#include "platform/Platform.h"
#include "settings/L10n.h"

namespace kestro {

namespace fs = std::filesystem;

std::optional<std::string> HelpPage::path(const std::string& name) {
    Resources& resources = Platform::current().resources();
    // Installed resources first, then those beside the executable (a build tree).
    std::vector<std::string> roots;
    if (auto dir = resources.resourceDirectory()) roots.push_back(*dir);
    roots.push_back(resources.bundleDirectory());

    // Language outranks location: a German page beside the executable wins over an installed
    // English one.
    for (const std::string& language : {L10n::activeLanguage(), std::string("en")}) {
        for (const auto& root : roots) {
            fs::path page = fs::path(root) / "help" / language / (name + ".html");
            std::error_code ec;
            // With an error code, a folder that is missing or cannot be read counts as having no
            // page instead of throwing.
            if (fs::is_regular_file(page, ec))
                return fs::absolute(page, ec).lexically_normal().string();
        }
    }
    return std::nullopt;
}

std::string HelpPage::fileURL(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

}  // namespace kestro
