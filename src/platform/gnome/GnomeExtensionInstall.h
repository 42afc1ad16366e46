#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestro {

// Where Kestro's GNOME Shell extension is, and putting it in place for the user when Kestro runs
// from its build tree (a package puts it in the system's extensions folder instead).
struct GnomeExtensionInstall {
    static constexpr const char* kUuid = "kestro@kestro.io";

    enum class Outcome {
        systemWide,  // the system has it (a package installed it): nothing to do
        upToDate,    // the user's copy is the same as Kestro's
        installed,   // copied for the user now: GNOME Shell loads it at the next login
        updated,     // the user's copy was older: the new one loads at the next login
        noSource,    // Kestro has no copy beside it to install
        failed,      // it could not be copied (said in `error`)
    };
    struct Result {
        Outcome outcome = Outcome::noSource;
        std::filesystem::path folder;  // where the Shell finds it now
        std::string error;
    };

    // The folders GNOME Shell looks in, the user's first: $XDG_DATA_HOME (or ~/.local/share)
    // and each of $XDG_DATA_DIRS (or /usr/local/share:/usr/share), with gnome-shell/extensions.
    static std::vector<std::filesystem::path> searchFolders(const std::string& dataHome,
                                                            const std::string& home,
                                                            const std::string& dataDirs);
    // Puts `source` (the extension's folder) where the Shell finds it for the user, unless the
    // system has it; `folders` as searchFolders gives them.
    static Result ensure(const std::filesystem::path& source,
                         const std::vector<std::filesystem::path>& folders);
};

}  // namespace kestro
