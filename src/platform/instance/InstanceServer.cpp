/*
 * Claims the single-instance lock for a directory, listens on a socket beside it and answers one
 * request line per connection. claim takes the lock first and touches the socket only while
 * holding it. serve then does all the work in passes: it accepts what waits, reads each
 * connection, hands a complete line to the handler and keeps unfinished clients for the next pass.
 * Nothing here waits, so the owner must call serve when a descriptor is readable and again at
 * nextDeadline. release undoes the claim and may be called from within a handler.
 */
#include "platform/instance/InstanceServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/instance/InstanceClient.h"

namespace kestro {

namespace {

constexpr size_t kMaxRequest = 512;

// Reads errno, so it must be called before a close or unlink can change it.
std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// What fits in the socket's buffer goes; a client that does not read its answer loses it.
void answer(int fd, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // An error or a full buffer ends the answer here, so one client cannot hold up the others.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// The client closed its end: it no longer waits for what it asked, so nothing is done for it.
bool peerHungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    // Zero timeout: only looks. A client that merely shuts down its sending side counts as gone
    // too, so it must keep that side open until the answer is in.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

InstanceServer::Claim InstanceServer::claim(const std::string& directory) {
    return claim(directory, Limits{});
}

InstanceServer::Claim InstanceServer::claim(const std::string& directory, Limits limits) {
    Claim result;
    const std::string lockPath = directory + "/" + kLockName;
    const std::string socketPath = directory + "/" + kSocketName;

    // The lock file stays on disk after release. Removing it would let one launch lock the old
    // file and another a new one of the same name, both believing they are alone.
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        result.error = failure("cannot open", lockPath);
        return result;
    }
    // Does not wait for the holder. A lock held by another is reported apart from errors, as it
    // just means that an instance runs.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            result.heldElsewhere = true;
        else
            result.error = failure("cannot lock", lockPath);
        ::close(lockFd);
        return result;
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        result.error = "the socket path is too long: " + socketPath;
        ::close(lockFd);
        return result;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    // Holding the lock, whatever socket is there was left by an instance that has gone.
    ::unlink(socketPath.c_str());
    // The mode is set before listen: until then connections are refused, so nobody gets in under
    // the wider mode bind may have left.
    int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0 ||
        ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listenFd, 16) != 0) {
        result.error = failure("cannot listen on", socketPath);
        if (listenFd >= 0) ::close(listenFd);
        ::unlink(socketPath.c_str());
        ::close(lockFd);
        return result;
    }
    // The server owns both descriptors from here, and the lock lasts as long as it keeps lockFd.
    result.server.reset(new InstanceServer(socketPath, lockFd, listenFd, limits));
    return result;
}

InstanceServer::~InstanceServer() {
    release();
}

// A snapshot: each pass of serve may close descriptors and add others, so it has to be fetched
// again afterwards.
std::vector<int> InstanceServer::connections() const {
    std::vector<int> fds;
    for (const auto& c : connections_) fds.push_back(c.fd);
    return fds;
}

// Overdue clients are dropped only inside serve, so this is the latest time for the next pass.
// Empty when no client is waiting.
std::optional<InstanceServer::Clock::time_point> InstanceServer::nextDeadline() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& c : connections_)
        if (!earliest || c.deadline < *earliest) earliest = c.deadline;
    return earliest;
}

void InstanceServer::serve(const Handler& handler, const Log& log) {
    // A handler that runs the main loop (a dialog) must not re-enter.
    if (serving_) return;
    serving_ = true;
    acceptWaiting(log);
    // The pass works on its own list while connections_ collects the clients to keep. A release
    // from a handler closes those already kept; the loop closes the rest.
    auto open = std::move(connections_);
    connections_.clear();
    // Taken once, so time spent in one client's handler does not count against those after it.
    const auto now = Clock::now();
    for (auto& c : open) {
        // A handler may have released the instance: what is still open goes with it.
        bool finished = listenFd_ < 0 || readFrom(c, handler);
        if (!finished && now >= c.deadline) {
            // Too slow to be a client of ours; what came so far is not a request.
            if (!c.received.empty()) answer(c.fd, "error incomplete request");
            finished = true;
        }
        if (finished)
            ::close(c.fd);
        else
            connections_.push_back(std::move(c));
    }
    serving_ = false;
}

void InstanceServer::acceptWaiting(const Log& log) {
    while (listenFd_ >= 0) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // nothing more waiting
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            log("Kestro: refused a connection to the instance socket from uid " +
                std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) + ")");
            ::close(fd);
            continue;
        }
        // Counts the clients kept from earlier passes and those just accepted. The refused one
        // gets the busy line without its request being read, so it can ask again.
        if (connections_.size() >= limits_.maxConnections) {
            answer(fd, InstanceClient::kBusy);
            ::close(fd);
            continue;
        }
        // The deadline runs from acceptance and is not moved by later bytes, so sending slowly
        // gains no time.
        connections_.push_back({fd, Clock::now() + limits_.requestDeadline, {}});
    }
}

// True when the connection is finished and serve should close it, false when it must wait for
// more. Received bytes stay with the connection, so a line may arrive over several passes.
bool InstanceServer::readFrom(Connection& connection, const Handler& handler) {
    char buffer[kMaxRequest];
    while (true) {
        ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // Having nothing to read yet keeps the connection; any other error ends it.
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        if (n == 0) {
            // The client stopped sending before its newline: a cut-off line is no request.
            if (!connection.received.empty()) answer(connection.fd, "error incomplete request");
            return true;
        }
        connection.received.append(buffer, static_cast<size_t>(n));
        const auto newline = connection.received.find('\n');
        if (newline == std::string::npos) {
            // 511 bytes without a newline may still become a request, 512 may not.
            if (connection.received.size() < kMaxRequest) continue;
            answer(connection.fd, "error request too long");
            return true;
        }
        // Needed as well because a chunk can carry the newline past the limit: 500 bytes kept,
        // then 100 more with the newline at 550, is refused.
        if (newline >= kMaxRequest) {
            answer(connection.fd, "error request too long");
            return true;
        }
        if (peerHungUp(connection.fd)) return true;
        // The handler gets the line without its newline. Anything sent after it is ignored, as the
        // connection ends here.
        answer(connection.fd, handler(connection.received.substr(0, newline)));
        return true;
    }
}

// Can run twice, as the destructor calls it again: closed descriptors are set to -1 and skipped.
// serve also reads listenFd_ at -1 as the sign that the claim is gone.
void InstanceServer::release() {
    for (const auto& c : connections_) ::close(c.fd);
    connections_.clear();
    if (listenFd_ >= 0) {
        // Still under the lock: the path is ours to remove.
        ::unlink(socketPath_.c_str());
        ::close(listenFd_);
        listenFd_ = -1;
    }
    // The lock goes last, since another launch may bind its own socket at the same path the moment
    // it is free.
    if (lockFd_ >= 0) {
        ::flock(lockFd_, LOCK_UN);
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

}  // namespace kestro
