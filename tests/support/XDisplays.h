#pragma once

// The X displays of the machine as the X protocol's convention lays them out: a lock file
// /tmp/.X<n>-lock holding the server's pid, and the sockets in /tmp/.X11-unix, a folder everyone
// may write to, with the sticky bit.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kestro::testsupport {

inline constexpr const char* kXSocketDir = "/tmp/.X11-unix";
inline constexpr const char* kXLockPrefix = "/tmp/.X";

// The sockets' folder, made as an X server makes it; one of ours with another mode is given the
// right one (GNOME Shell 48 starts no Xwayland beside a folder others cannot write to).
inline void ensureXSocketDir() {
    std::error_code ec;
    std::filesystem::create_directories(kXSocketDir, ec);
    struct stat s {};
    if (::stat(kXSocketDir, &s) == 0 && s.st_uid == ::getuid() && (s.st_mode & 07777) != 01777)
        ::chmod(kXSocketDir, 01777);
}

// Removes the lock and the socket of every display whose lock names `pid`: what a server that
// was killed leaves behind.
inline void removeXDisplaysOf(pid_t pid) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 8 || name.rfind(".X", 0) != 0 ||
            name.compare(name.size() - 5, 5, "-lock") != 0)
            continue;
        const std::string number = name.substr(2, name.size() - 2 - 5);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path());
        long owner = 0;
        if (!(in >> owner) || owner != pid) continue;
        std::filesystem::remove(entry.path(), ec);
        std::filesystem::remove(std::string(kXSocketDir) + "/X" + number, ec);
    }
}

}  // namespace kestro::testsupport
