/*
 * Picks the directory for the instance's files and makes sure that it belongs to one user alone.
 * locate gathers the override, the runtime directory and the home, and choose decides between them
 * without creating anything. prepare then makes the directory and ends in inspect, so one that
 * already existed passes the same checks as a new one. Failures come back as text.
 */
#include "platform/instance/InstanceDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestro {

namespace {

bool absolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

// A directory the user alone owns and may enter: what a per-user runtime directory must be.
bool privateDirectory(const std::string& path, uid_t uid) {
    // lstat does not follow links, so a link to a good directory is refused. Mode 0700 passes;
    // 0750 leaves 050 under the mask and does not.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 077) == 0;
}

std::string homeOf(uid_t uid) {
    // The entry's strings live in this buffer, so the home is copied into the returned string
    // before it goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    // Without an entry in the password database, the home the session says.
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "/run/user/1000/kestro" gives "/run/user/1000"; "/kestro" and a path without a slash both
    // give "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

InstanceDirectory::Location InstanceDirectory::locate(uid_t uid) {
    return choose(std::getenv(kOverrideVariable), "/run/user/" + std::to_string(uid), homeOf(uid),
                  uid);
}

InstanceDirectory::Location InstanceDirectory::choose(const char* override,
                                                      const std::string& runUser,
                                                      const std::string& home, uid_t uid) {
    // An empty value counts as not set. A relative one is an error, with no fallback to the other
    // places.
    if (override && *override) {
        if (!absolute(override))
            return {{}, std::string(kOverrideVariable) + " is not an absolute path: " + override};
        return {override, {}};
    }
    if (privateDirectory(runUser, uid)) return {runUser + "/kestro", {}};
    if (!absolute(home))
        return {{},
                "no private runtime directory and no absolute home directory for uid " +
                    std::to_string(uid)};
    // "/home/ann" and "/home/ann/" lead to the same path, and so to the same lock.
    return {home + (home.back() == '/' ? "" : "/") + ".cache/kestro", {}};
}

std::optional<std::string> InstanceDirectory::prepare(const std::string& path, uid_t uid) {
    int made = ::mkdir(path.c_str(), 0700);
    // ENOENT means that the parent is missing. One level is made and no more; EEXIST there means
    // another process made it first, which is just as good.
    if (made != 0 && errno == ENOENT &&
        (::mkdir(parentOf(path).c_str(), 0700) == 0 || errno == EEXIST))
        made = ::mkdir(path.c_str(), 0700);
    if (made != 0 && errno != EEXIST) return "cannot create " + path + ": " + std::strerror(errno);
    return inspect(path, uid);
}

std::optional<std::string> InstanceDirectory::inspect(const std::string& path, uid_t uid) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Missing is no objection here; callers that need the directory go through prepare.
        if (errno == ENOENT) return std::nullopt;
        return "cannot inspect " + path + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return path + " is not a directory";
    if (st.st_uid != uid)
        return path + " belongs to uid " + std::to_string(st.st_uid) + ", not to this user";
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        // The mask keeps the permission and special bits, at most four octal digits: 0755 is shown
        // as "0755".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return path + " is open to other users (mode " + mode + ")";
    }
    return std::nullopt;
}

}  // namespace kestro
