#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestro::x11test {

// A program started for a test, in its own process group so that whatever it starts goes away
// with it. Output goes to files that the test can read while the program runs.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv;
        // Replaces the environment when set; otherwise the test's own environment is inherited.
        std::optional<std::vector<std::string>> environment;
        std::filesystem::path stdoutPath = "/dev/null";
        std::filesystem::path stderrPath = "/dev/null";
        // An extra descriptor handed to the child as descriptor 3 (for Xvfb's -displayfd).
        int fd3 = -1;
        // And one as descriptor 4 (KWin takes Xwayland's two listening sockets).
        int fd4 = -1;
    };

    ChildProcess() = default;
    explicit ChildProcess(Options options);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& startError() const { return startError_; }

    // True while the process has not exited (reaps it when it has).
    bool running();
    // The raw wait status once the process has exited.
    std::optional<int> waitStatus() const { return status_; }
    // Waits up to `timeout` for the process to exit by itself.
    bool waitForExit(std::chrono::milliseconds timeout);
    // SIGTERM to the group, then SIGKILL if it is still there after `grace`.
    void terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    void kill();

    std::string readStderr() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path stderrPath_;
    std::string startError_;
};

}  // namespace kestro::x11test
