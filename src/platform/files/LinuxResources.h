#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Resources.h"

namespace kestro {

// The executable's own directory and the installed share/kestro beside it; the user's languages
// from the locale environment.
class LinuxResources : public Resources {
public:
    explicit LinuxResources(std::string executableDirectory);

    std::string bundleDirectory() const override;
    std::optional<std::string> resourceDirectory() const override;
    std::vector<std::string> preferredLanguages() const override;
    std::optional<std::string> shortVersion() const override;

    // Language-folder names from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order of
    // preference.
    static std::vector<std::string> languagesFrom(const std::optional<std::string>& language,
                                                  const std::optional<std::string>& lcAll,
                                                  const std::optional<std::string>& lcMessages,
                                                  const std::optional<std::string>& lang);
    // "de_DE.UTF-8" -> "de", "zh_CN" -> "zh-Hans", "C" -> "en"; none for an empty name.
    static std::optional<std::string> folderFor(const std::string& locale);

private:
    std::string executableDirectory_;
};

}  // namespace kestro
