#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

// The readable names of the installed applications, from their desktop entries
// (<data folder>/applications/*.desktop, as menus and launchers show them). An application's
// windows are matched to its entry the way desktops match them: by StartupWMClass, else by the
// entry's name against the window's class or instance. The folders are read again when one of
// them changes (a program was installed).
class DesktopEntryNames {
public:
    // `dataFolders` in order of precedence: an entry in an earlier one hides one of the same
    // name in a later one.
    explicit DesktopEntryNames(std::vector<std::filesystem::path> dataFolders);

    // $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share and
    // /usr/share).
    static std::vector<std::filesystem::path> defaultDataFolders();

    // The Name of the application whose windows carry `wmClass` and `instance` (WM_CLASS), in
    // the interface `language` ("de", "zh-Hans") where the entry has it; none when no entry
    // matches.
    std::optional<std::string> nameFor(const std::string& wmClass, const std::string& instance,
                                       const std::string& language);

    // An entry's Name in `language`, from its Name and Name[locale] keys; none without a Name.
    static std::optional<std::string> localizedName(const std::map<std::string, std::string>& keys,
                                                    const std::string& language);

private:
    struct Entry {
        std::string id;  // the file's name without .desktop, folders joined with '-'
        std::optional<std::string> startupWMClass;
        std::map<std::string, std::string> names;  // "Name", "Name[de]"...
        bool noDisplay = false;
    };
    void refreshIfChanged();
    void scan();
    const Entry* match(const std::string& wmClass, const std::string& instance) const;

    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::file_time_type> stamps_;
    bool scanned_ = false;
    std::vector<Entry> entries_;
};

}  // namespace kestro
