#pragma once

#include <optional>
#include <string>

namespace kestro {

// The help pages installed with Kestro: help/<language>/<name>.html among its resources, one per
// interface language.
struct HelpPage {
    // The page in the active interface language, else the English one; none when neither is
    // installed.
    static std::optional<std::string> path(const std::string& name);
    // A file:// URL for an absolute path, with every byte outside the unreserved set and "/"
    // percent-encoded.
    static std::string fileURL(const std::string& path);
};

}  // namespace kestro
