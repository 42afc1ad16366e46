/*
 * Makes this process the single instance and answers requests from later launches. claim() takes
 * an exclusive file lock first and only then replaces the socket, so the lock, not the socket
 * file, decides who runs. serve() is meant to be called when the listening descriptor is readable
 * and drains the queue of connections, one request and one answer each. release() undoes the claim
 * in the opposite order and is also what the destructor runs.
 */
#include "platform/linux/InstanceServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace kestro {

namespace {

// Bounds what a peer can make readLine() store. The newline must come within these 512 bytes, so
// the longest request has 511 characters.
constexpr size_t kMaxRequest = 512;

// Reads errno, so it must run before any cleanup call that could change it.
std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// One line from a peer, which gets a second to send it: a same-user client that connects and
// stays silent must not hold up the main loop for long.
std::optional<std::string> readLine(int fd) {
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string line;
    char c = 0;
    while (line.size() < kMaxRequest) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // At the end of the stream, on a timeout or on an error, what has come so far counts as
        // the request; with nothing read there is none and no answer is sent.
        if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') return line;
        line.push_back(c);
    }
    return std::nullopt;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

InstanceServer::Claim InstanceServer::claim(const std::string& directory) {
    Claim result;
    const std::string lockPath = directory + "/" + kLockName;
    const std::string socketPath = directory + "/" + kSocketName;

    // The lock file is left in place on release: were it deleted, one process could hold a lock on
    // the old file while another locks a new one under the same name.
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        result.error = failure("cannot open", lockPath);
        return result;
    }
    // LOCK_NB makes a second launch learn at once that the lock is taken instead of waiting for
    // the first to end.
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
    // Non-blocking, so that accept4 in serve() fails once the queue is empty instead of stalling
    // the main loop.
    int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The mode is set before listen: until then connects are refused, so nobody gets in under the
    // wider mode that bind may have given.
    if (listenFd < 0 ||
        ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listenFd, 16) != 0) {
        result.error = failure("cannot listen on", socketPath);
        if (listenFd >= 0) ::close(listenFd);
        ::unlink(socketPath.c_str());
        ::close(lockFd);
        return result;
    }
    // From here the server owns both descriptors and closes them in release().
    result.server.reset(new InstanceServer(socketPath, lockFd, listenFd));
    return result;
}

InstanceServer::~InstanceServer() {
    release();
}

void InstanceServer::serve(const Handler& handler,
                           const std::function<void(const std::string&)>& log) {
    while (listenFd_ >= 0) {
        // On Linux the accepted socket does not inherit the listener's non-blocking mode, so
        // readLine() can wait for its data.
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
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
        if (auto request = readLine(fd)) writeAll(fd, handler(*request) + "\n");
        ::close(fd);
    }
}

void InstanceServer::release() {
    if (listenFd_ >= 0) {
        // Still under the lock: the path is ours to remove.
        ::unlink(socketPath_.c_str());
        ::close(listenFd_);
        listenFd_ = -1;
    }
    // Given up last: if the lock went first, a new instance could bind its socket and the unlink
    // above would delete it.
    if (lockFd_ >= 0) {
        ::flock(lockFd_, LOCK_UN);
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

}  // namespace kestro
