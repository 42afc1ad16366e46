#include "platform/gnome/GnomeExtensionFiles.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

namespace kestro::GnomeExtensionFiles {

namespace {

namespace fs = std::filesystem;

// Relative path -> hash of the contents.
using Files = std::map<std::string, std::string>;

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// FNV-1a: enough to tell an edited file from the one Kestro wrote.
std::string hashOf(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016" PRIx64, hash);
    return out;
}

// The regular files under `folder` with their hashes, the list itself left out; none when
// anything else is there (a link, a device) or a file cannot be read.
std::optional<Files> filesIn(const fs::path& folder) {
    Files files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        if (ec) return std::nullopt;
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) return std::nullopt;
        const std::string relative = fs::relative(it->path(), folder, ec).generic_string();
        if (ec) return std::nullopt;
        if (relative == kManifestFile) continue;
        const auto text = readFile(it->path());
        if (!text) return std::nullopt;
        files[relative] = hashOf(*text);
    }
    if (ec) return std::nullopt;
    return files;
}

std::optional<Files> manifestOf(const fs::path& folder) {
    const auto text = readFile(folder / kManifestFile);
    if (!text) return std::nullopt;
    Files files;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos) return std::nullopt;
        files[line.substr(space + 1)] = line.substr(0, space);
    }
    return files;
}

std::string timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::ostringstream out;
    out << std::put_time(&utc, "%Y%m%d-%H%M%S");
    return out.str();
}

bool writeFile(const fs::path& path, const std::string& text, std::error_code& ec) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) ec = std::make_error_code(std::errc::io_error);
    return !ec;
}

// Moves what is at `place` (a folder or a link) beside it under a name of its own, as a corrupt
// defaults file is set aside.
bool setAside(const fs::path& place, const std::string& what, const Log& log) {
    const std::string base = place.filename().string() + ".set-aside-" + timestamp();
    fs::path target = place.parent_path() / base;
    std::error_code ec;
    for (int n = 2; fs::symlink_status(target, ec).type() != fs::file_type::not_found && n < 10000;
         ++n)
        target = place.parent_path() / (base + "-" + std::to_string(n));
    fs::rename(place, target, ec);
    if (ec) {
        log("Kestro: " + place.string() + " is " + what +
            ", not a copy Kestro wrote, and could not be set aside (" + ec.message() +
            "); its GNOME Shell extension is not installed and that is left as it is");
        return false;
    }
    log("Kestro: " + place.string() + " was " + what + ", not a copy Kestro wrote; moved it to " +
        target.string());
    return true;
}

// Whether `folder` is Kestro's copy of `source` as it would write it now.
bool isCurrent(const fs::path& folder, const fs::path& source, const std::string& executable) {
    if (!isKestrosCopy(folder)) return false;
    auto wanted = filesIn(source);
    const auto there = filesIn(folder);
    if (!wanted || !there) return false;
    (*wanted)[kExecutableFile] = hashOf(executable + "\n");
    return *wanted == *there;
}

// A new copy in a folder beside `destination`, then in its place: a copy cut short by a failure
// never stands where the Shell loads from.
bool writeCopy(const fs::path& source, const fs::path& destination, const std::string& executable,
               const Log& log) {
    const fs::path fresh = destination.parent_path() / (destination.filename().string() + ".new");
    std::error_code ec;
    const auto fail = [&](const std::string& step) {
        log("Kestro: could not install its GNOME Shell extension in " + destination.string() +
            ": " + step + ": " + ec.message());
        std::error_code ignored;
        fs::remove_all(fresh, ignored);
        return false;
    };
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return fail("creating " + destination.parent_path().string());
    fs::remove_all(fresh, ec);
    if (ec) return fail("clearing " + fresh.string());
    fs::copy(source, fresh, fs::copy_options::recursive, ec);
    if (ec) return fail("copying " + source.string());
    fs::remove(fresh / kManifestFile, ec);
    if (ec || !writeFile(fresh / kExecutableFile, executable + "\n", ec))
        return fail("writing " + std::string(kExecutableFile));
    const auto files = filesIn(fresh);
    if (!files) {
        ec = std::make_error_code(std::errc::io_error);
        return fail("reading back the copy");
    }
    std::string manifest;
    for (const auto& [path, hash] : *files) manifest += hash + " " + path + "\n";
    if (!writeFile(fresh / kManifestFile, manifest, ec)) return fail("writing the file list");
    if (fs::symlink_status(destination, ec).type() != fs::file_type::not_found) {
        // Kestro's own copy, checked by the caller.
        fs::remove_all(destination, ec);
        if (ec) return fail("removing Kestro's earlier copy");
    }
    fs::rename(fresh, destination, ec);
    if (ec) return fail("moving the copy into place");
    return true;
}

}  // namespace

bool isKestrosCopy(const fs::path& folder) {
    const auto manifest = manifestOf(folder);
    const auto files = filesIn(folder);
    return manifest && files && *manifest == *files;
}

Result install(const fs::path& source, const fs::path& place, const std::string& executable,
               const Log& log) {
    std::error_code ec;
    const auto status = fs::symlink_status(place, ec);
    fs::path destination = place;
    if (fs::is_symlink(status)) {
        const fs::path target = fs::canonical(place, ec);
        if (!ec && fs::is_directory(target, ec) && isKestrosCopy(target)) {
            // The user keeps Kestro's copy elsewhere: it is kept up to date there.
            destination = target;
        } else if (!setAside(place, "a link to " + fs::read_symlink(place, ec).string(), log)) {
            return Result::failed;
        }
    } else if (status.type() != fs::file_type::not_found && !isKestrosCopy(place)) {
        if (!setAside(place, fs::is_directory(status) ? "a folder" : "a file", log))
            return Result::failed;
    }
    if (isCurrent(destination, source, executable)) return Result::unchanged;
    return writeCopy(source, destination, executable, log) ? Result::installed : Result::failed;
}

}  // namespace kestro::GnomeExtensionFiles
