#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kestro {

// The running instance's end of the single-instance socket. Holding the lock file beside the
// socket is what makes a process the running instance: the lock goes with the process however
// it ends, so a socket left behind by a killed instance is recognised as stale and replaced, and
// of two launches at the same moment exactly one gets it.
//
// The protocol is one request line per connection, answered by one line: "ok" or "error <why>".
// Only processes of the same user are answered; anyone else is dropped unread.
class InstanceServer {
public:
    // Gets a request line without its newline, returns the answer line without one.
    using Handler = std::function<std::string(const std::string& request)>;

    struct Claim {
        std::unique_ptr<InstanceServer> server;  // set when this process is now the instance
        bool heldElsewhere = false;              // another process holds the lock
        std::string error;                       // why neither could be found out
    };

    static constexpr const char* kSocketName = "instance.sock";
    static constexpr const char* kLockName = "instance.lock";

    // Takes the lock in `directory` (already checked private) and listens on the socket there.
    static Claim claim(const std::string& directory);

    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // The listening descriptor, to watch for readability; -1 once released.
    int descriptor() const { return listenFd_; }
    // Accepts every waiting connection and answers its request with `handler`. Messages about
    // refused peers go to `log`.
    void serve(const Handler& handler, const std::function<void(const std::string&)>& log);
    // Stops listening, removes the socket and gives up the lock, so that a new instance can
    // take over while this process still runs. Safe to call more than once.
    void release();

private:
    InstanceServer(std::string socketPath, int lockFd, int listenFd)
        : socketPath_(std::move(socketPath)), lockFd_(lockFd), listenFd_(listenFd) {}

    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
};

}  // namespace kestro
