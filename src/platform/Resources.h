#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestro {

class Resources {
public:
    virtual ~Resources() = default;
    // The program's own directory (where the executable lives).
    virtual std::string bundleDirectory() const = 0;
    // The directory of installed resources, if the platform has one.
    virtual std::optional<std::string> resourceDirectory() const = 0;
    // The user's languages in order of preference, as language-folder names ("de", "zh-Hans").
    virtual std::vector<std::string> preferredLanguages() const = 0;
    // The program's version as the build stamped it ("0.3"), if it did.
    virtual std::optional<std::string> shortVersion() const = 0;
};

}  // namespace kestro
