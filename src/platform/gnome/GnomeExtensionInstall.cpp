/*
 * Puts an extension folder into the user's GNOME Shell extensions folder when no system folder
 * holds it and the user's copy is absent or different. searchFolders builds the list with the
 * user's folder first, and ensure depends on that order: index 0 is where it writes, later entries
 * count as the system's. Copies are compared by their files' contents, not by version, so an
 * edited or newer user copy is replaced too.
 */
#include "platform/gnome/GnomeExtensionInstall.h"

#include <fstream>
#include <sstream>

namespace kestro {

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The same files with the same contents.
bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(a, ec)) {
        if (!entry.is_regular_file()) continue;
        ++count;
        const fs::path other = b / fs::relative(entry.path(), a);
        if (!fs::is_regular_file(other, ec) || contents(entry.path()) != contents(other))
            return false;
    }
    if (ec) return false;
    // The loop above shows that the files of `a` are in `b`; the count finds extra ones in `b`.
    // With 3 files in `a` and a leftover fourth in `b`, 3 != 4 and the folders differ.
    size_t theirs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(b, ec))
        if (entry.is_regular_file()) ++theirs;
    return !ec && theirs == count;
}

}  // namespace

std::vector<fs::path> GnomeExtensionInstall::searchFolders(const std::string& dataHome,
                                                           const std::string& home,
                                                           const std::string& dataDirs) {
    std::vector<fs::path> folders;
    const fs::path user = !dataHome.empty() ? fs::path(dataHome) : fs::path(home) / ".local/share";
    folders.push_back(user / "gnome-shell/extensions");
    std::istringstream dirs(dataDirs.empty() ? "/usr/local/share:/usr/share" : dataDirs);
    std::string dir;
    // An empty piece, as in "/a::/b", would otherwise become the relative path
    // gnome-shell/extensions.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty()) folders.push_back(fs::path(dir) / "gnome-shell/extensions");
    return folders;
}

GnomeExtensionInstall::Result GnomeExtensionInstall::ensure(const fs::path& source,
                                                            const std::vector<fs::path>& folders) {
    std::error_code ec;
    for (size_t i = 1; i < folders.size(); ++i)
        if (fs::is_regular_file(folders[i] / kUuid / "metadata.json", ec))
            return {Outcome::systemWide, folders[i] / kUuid, {}};
    if (folders.empty()) return {Outcome::failed, {}, "no folder for extensions"};
    if (!fs::is_regular_file(source / "metadata.json", ec)) return {Outcome::noSource, {}, {}};
    const fs::path target = folders.front() / kUuid;
    const bool present = fs::exists(target, ec);
    if (present && sameFolder(source, target)) return {Outcome::upToDate, target, {}};
    // A copy beside the one in place, then swapped in: a Shell reading it meanwhile sees one
    // whole version or the other.
    const fs::path fresh = target.parent_path() / (std::string(".") + kUuid + ".new");
    // A folder left by an interrupted run would make the copy fail on files already there.
    fs::remove_all(fresh, ec);
    fs::create_directories(target.parent_path(), ec);
    fs::copy(source, fresh, fs::copy_options::recursive, ec);
    if (ec) {
        fs::remove_all(fresh, ec);
        return {Outcome::failed, target, "could not copy it to " + target.string()};
    }
    // A rename cannot replace a folder that has files in it, so the old copy goes first.
    if (present) fs::remove_all(target, ec);
    fs::rename(fresh, target, ec);
    if (ec) return {Outcome::failed, target, "could not put it in " + target.string()};
    return {present ? Outcome::updated : Outcome::installed, target, {}};
}

}  // namespace kestro
