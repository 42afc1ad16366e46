#pragma once

// The processes a test world leaves behind. A program that leaves the process group it was
// started in (KWin's kcminit, a Kestro started anew by the one before it) is not ended with that
// group, but it still carries the world's environment: it is found by the world's private home.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestro::testsupport {

// The pids of the processes (but this one) whose HOME is `home`.
inline std::vector<pid_t> processesWithHome(const std::filesystem::path& home) {
    std::vector<pid_t> pids;
    const std::string wanted = "HOME=" + home.string();
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
        std::string variable;
        while (std::getline(in, variable, '\0'))
            if (variable == wanted) {
                pids.push_back(pid);
                break;
            }
    }
    ::closedir(proc);
    return pids;
}

// Ends them: SIGTERM, then SIGKILL for those still there after `grace`. An ended process whose
// parent has not reaped it yet no longer shows its environment, so it is not counted.
inline void endProcessesWithHome(const std::filesystem::path& home,
                                 std::chrono::milliseconds grace = std::chrono::seconds(1)) {
    using namespace std::chrono_literals;
    auto left = processesWithHome(home);
    for (pid_t pid : left) ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        left = processesWithHome(home);
    }
    for (pid_t pid : left) ::kill(pid, SIGKILL);
}

}  // namespace kestro::testsupport
