/*
 * Answers resource lookups from plain public fields that a test can change at any time.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Resources.h"

namespace kestro {

class SimResources : public Resources {
public:
    std::string bundleDirectory() const override { return bundleDir; }
    std::optional<std::string> resourceDirectory() const override { return resourceDir; }
    std::vector<std::string> preferredLanguages() const override { return languages; }
    std::optional<std::string> shortVersion() const override { return version; }

    std::string bundleDir = "sim/bin";
    // Unset by default, so callers start with no resource directory.
    std::optional<std::string> resourceDir;
    std::vector<std::string> languages = {"en"};
    // Unset by default too; callers must cope with no version.
    std::optional<std::string> version;
};

}  // namespace kestro
