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
    // `target` and makes the rename durable. A symbolic link at `target` stays a link: the file
    // it points to is the one replaced (created, if the link dangles), so a settings file kept
    // in a folder of the user's own and linked into place keeps receiving the changes. The new
    // file keeps the mode of the one it replaces; a file that did not exist gets exactly
    // `newFileMode`, whatever the umask. On failure returns why; the file is then as it was and
    // no temporary file is left.
    static std::optional<std::string> replace(const std::filesystem::path& target,
                                              const std::string& data, mode_t newFileMode);
    // Makes a rename or removal inside `directory` durable.
    static void syncDirectory(const std::filesystem::path& directory);
    // The system's words for an errno value.
    static std::string errnoText(int error);
};

}  // namespace kestro
