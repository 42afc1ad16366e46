/*
 * Starts a program with posix_spawnp at the head of its own process group, then polls, signals and
 * reaps it. The constructor leaves either a pid or a start error. After that, waitForExit,
 * terminate and kill all ask running() first: once it has stored the exit status in status_, they
 * send no more signals to a pid the system may have given to another process.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace kestro::x11test {
namespace {

// The result points into `strings`, so the vector must outlive it unchanged; exec needs the
// closing null.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(Options options) : stderrPath_(options.stderrPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending keeps what the file already held, and lets both outputs share one path without
    // overwriting each other.
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (options.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd3, 3);
    if (options.fd4 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd4, 4);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 means a new group whose id is the child's pid, which is why signals go to -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals survive exec: without this reset a child could inherit a state
    // in which SIGTERM does nothing.
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    auto argv = pointers(options.argv);
    // Declared outside the branch because envp points into these strings until the spawn.
    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    if (options.environment) {
        envStrings = *options.environment;
        envp = pointers(envStrings);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(),
                          options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself; pid_ stays -1, so started() is false.
    if (rc != 0) {
        startError_ = options.argv[0] + ": " + std::strerror(rc);
        return;
    }
    pid_ = pid;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
    *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // A child still held here is killed at once, without the grace the destructor gives.
        if (pid_ > 0 && !status_) kill();
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        stderrPath_ = std::move(other.stderrPath_);
        startError_ = std::move(other.startError_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) terminate(std::chrono::milliseconds(1000));
}

bool ChildProcess::running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        // Whatever the program left behind in its group goes too.
        ::kill(-pid_, SIGKILL);
        return false;
    }
    return r == 0;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        // Checked after running(), so even a zero timeout notices a child that has already exited.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (!running()) return;
    ::kill(-pid_, SIGTERM);
    if (!waitForExit(grace)) kill();
}

void ChildProcess::kill() {
    if (!running()) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    // This wait can block because SIGKILL cannot be caught or ignored.
    if (::waitpid(pid_, &status, 0) == pid_) status_ = status;
}

std::string ChildProcess::readStderr() const {
    std::ifstream in(stderrPath_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kestro::x11test
