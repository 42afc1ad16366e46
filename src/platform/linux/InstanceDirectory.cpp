/*
 * Chooses the directory for the instance files and makes sure that it is private, returning the
 * reason as text when it is not.
 */
#include "platform/linux/InstanceDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestro {

std::string InstanceDirectory::location(const char* runtimeDir, uid_t uid) {
    if (runtimeDir && *runtimeDir) return std::string(runtimeDir) + "/kestro";
    return "/tmp/kestro-" + std::to_string(uid);
}

std::optional<std::string> InstanceDirectory::prepare(const std::string& path, uid_t uid) {
    // An existing entry is no error yet; the checks below decide whether it will do.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + path + ": " + std::strerror(errno);
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link to a directory fails the S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0)
        return "cannot inspect " + path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return path + " is not a directory";
    if (st.st_uid != uid)
        return path + " belongs to uid " + std::to_string(st.st_uid) + ", not to this user";
    // Any group or other bit refuses it: 0750 & 077 leaves 050, while 0700 leaves 0.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return path + " is open to other users (mode " + mode + ")";
    }
    return std::nullopt;
}

}  // namespace kestro
