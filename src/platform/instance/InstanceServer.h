#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

// The running instance's end of the single-instance socket. Holding the lock file beside the
// socket is what makes a process the running instance: the lock goes with the process however
// it ends, so a socket left behind by a killed instance is recognised as stale and replaced, and
// of two launches at the same moment exactly one gets it.
//
// The protocol is one request line per connection, answered by one line: "ok" or "error <why>".
// Only processes of the same user are answered; anyone else is dropped unread. Nothing here
// ever blocks: the instance serves from its interface thread, which a slow or silent client
// must not hold up. Each connection has one deadline for its whole request line, and only so
// many may be open at once. A request is carried out only while its client still waits for
// the answer: one whose client has hung up is dropped, and so is a line without its newline.
class InstanceServer {
public:
    // Gets a request line without its newline, returns the answer line without one.
    using Handler = std::function<std::string(const std::string& request)>;
    using Log = std::function<void(const std::string&)>;
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::chrono::milliseconds requestDeadline{2000};  // from accepting to the newline
        size_t maxConnections = 8;                        // more are refused at once
    };

    struct Claim {
        std::unique_ptr<InstanceServer> server;  // set when this process is now the instance
        bool heldElsewhere = false;              // another process holds the lock
        std::string error;                       // why neither could be found out
    };

    static constexpr const char* kSocketName = "instance.sock";
    static constexpr const char* kLockName = "instance.lock";

    // Takes the lock in `directory` (already checked private) and listens on the socket there.
    static Claim claim(const std::string& directory, Limits limits);
    static Claim claim(const std::string& directory);

    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // The listening descriptor, to watch for readability; -1 once released.
    int descriptor() const { return listenFd_; }
    // The open connections' descriptors, each to watch for readability.
    std::vector<int> connections() const;
    // When the earliest open connection runs out of time; none without connections.
    std::optional<Clock::time_point> nextDeadline() const;
    // One pass, without waiting for anything: accepts the connections that wait, reads what
    // each has sent, answers every complete request with `handler` and drops what is late,
    // malformed or abandoned. Messages about refused peers go to `log`.
    void serve(const Handler& handler, const Log& log);
    // Stops listening, drops every connection, removes the socket and gives up the lock, so that
    // a new instance can take over while this process still runs. Safe to call more than once.
    void release();

private:
    struct Connection {
        int fd = -1;
        Clock::time_point deadline;
        std::string received;
    };

    InstanceServer(std::string socketPath, int lockFd, int listenFd, Limits limits)
        : socketPath_(std::move(socketPath)),
          lockFd_(lockFd),
          listenFd_(listenFd),
          limits_(limits) {}

    void acceptWaiting(const Log& log);
    // Reads what `connection` has sent; true when it is finished with (answered or dropped).
    bool readFrom(Connection& connection, const Handler& handler);

    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    Limits limits_;
    std::vector<Connection> connections_;
    bool serving_ = false;
};

}  // namespace kestro
