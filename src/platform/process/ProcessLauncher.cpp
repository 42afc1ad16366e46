/*
 * Starts a program found by findInPath and sees to it that the ended child does not stay a zombie.
 * A successful spawn passes the pid to reapLater, which watches it from the Qt main loop through a
 * pidfd or, when that cannot be done, leaves it in unwatched() for a later spawn to collect.
 */
#include "platform/process/ProcessLauncher.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace kestro {

namespace {

// Children that could not be watched through a pidfd; reaped at the next start.
std::vector<pid_t>& unwatched() {
    static std::vector<pid_t> pids;
    return pids;
}

void reapLater(pid_t pid) {
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0 && QCoreApplication::instance()) {
        // A pidfd turns readable when its process ends, which is what wakes the notifier.
        auto* notifier =
            new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, fd] {
            waitpid(pid, nullptr, WNOHANG);
            // Disabled before the descriptor is closed, because deleteLater leaves the notifier
            // alive until the event loop gets to it.
            notifier->setEnabled(false);
            notifier->deleteLater();
            close(fd);
        });
        return;
    }
    if (fd >= 0) close(fd);
#endif
    unwatched().push_back(pid);
}

}  // namespace

std::optional<std::string> ProcessLauncher::findInPath(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;  // never the working directory
        const std::string candidate = (std::filesystem::path(dir) / name).string();
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

bool ProcessLauncher::spawn(const std::string& program, const std::vector<std::string>& arguments) {
    // waitpid gives 0 while the child still runs, which keeps it listed; its pid (now reaped) or
    // -1 (an error) drops it.
    std::erase_if(unwatched(), [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    auto executable = findInPath(program);
    if (!executable) return false;
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into storage, which must stay unchanged until posix_spawn returns.
    // argv[0] is the name as given, not the path found.
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, executable->c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    reapLater(pid);
    return true;
}

}  // namespace kestro
