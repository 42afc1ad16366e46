#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kestro {

// Files that Kestro keeps for the user, replaced whole: a crash, a full disk or a power cut leaves
// the old file or the new one, never a part of either.
class DurableFile {
public:
    // Writes `data` to a new temporary file beside `target`, flushes it to disk, renames it over
    // `target` and makes the rename durable. The file gets 0644 less the umask, or exactly
    // `exactMode` when given. On failure returns why; `target` is then as it was and no
    // temporary file is left.
    static std::optional<std::string> replace(const std::filesystem::path& target,
                                              const std::string& data,
                                              std::optional<mode_t> exactMode = std::nullopt);
    // Makes a rename or removal inside `directory` durable.
    static void syncDirectory(const std::filesystem::path& directory);
    // The system's words for an errno value.
    static std::string errnoText(int error);
};

}  // namespace kestro
