/*
 * Sends one request line over a Unix socket and returns the one line that comes back. send fixes a
 * single deadline and calls exchange until the answer is something other than the busy line or
 * time runs out. Each exchange opens a fresh connection, checks who serves it, writes the request
 * and reads up to the first newline. Every wait gets the same deadline, so retries and interrupted
 * calls do not lengthen the whole.
 */
#include "platform/instance/InstanceClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

namespace kestro {

namespace {

using Clock = InstanceClient::Clock;
using namespace std::chrono_literals;

constexpr size_t kMaxReply = 512;
// While the instance's queue of connections is full, how long to wait before asking again.
constexpr auto kConnectRetry = 20ms;

InstanceClient::Result failedWith(const std::string& why) {
    return {InstanceClient::Status::failed, why};
}

// Never negative, since poll would take that as a wait without end. Fractions are cut: 0.6 ms left
// counts as 0, which waitFor treats as passed.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        // Worked out anew on each turn, so a wait broken by signals does not start over with the
        // full time.
        const int left = millisecondsUntil(deadline);
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, left);
        // A hang-up or socket error also counts as ready; the send or read that follows reports
        // it.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Connects without ever blocking past the deadline. 0 on success, else the errno that tells.
int connectBy(int fd, const sockaddr_un& address, Clock::time_point deadline) {
    while (true) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return 0;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EINPROGRESS) {
            if (!waitFor(fd, POLLOUT, deadline)) return ETIMEDOUT;
            int result = 0;
            socklen_t size = sizeof result;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size);
            // Becoming writable only means the attempt has ended. SO_ERROR tells how: 0 when
            // connected, else the errno.
            return result;
        }
        // A stopped or swamped instance: its queue of waiting connections is full.
        if (error != EAGAIN) return error;
        if (millisecondsUntil(deadline) <= 0) return ETIMEDOUT;
        // The shorter of the two, so the last pause ends at the deadline.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(kConnectRetry, deadline - Clock::now()));
    }
}

// Owns one descriptor and closes it on every way out of exchange. It cannot be copied, as two
// owners would close the same number twice. fd() is -1 when the socket could not be made.
class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

InstanceClient::Result InstanceClient::send(const std::string& socketPath,
                                            const std::string& request,
                                            std::chrono::milliseconds timeout, size_t longest) {
    const auto deadline = Clock::now() + timeout;
    // Seeded with the process id, so that clients started together draw different pauses.
    std::minstd_rand jitter(static_cast<unsigned>(::getpid()));
    const Result busy{Status::busy, "the running instance is busy with other requests"};
    bool turnedAway = false;
    while (true) {
        auto result = exchange(socketPath, request, deadline, longest);
        // Turned away unread while the instance serves others: nothing was done, so asking again
        // is safe. The pause varies, so that clients turned away together do not come back
        // together. Out of time while asking again, it is still the instance's load that kept
        // the request from being done.
        if (result.status == Status::failed && turnedAway && Clock::now() >= deadline) return busy;
        // The busy line is ten characters long and is compared after shortening, so `longest` must
        // be at least 10 for a retry to happen.
        if (result.status != Status::answered || result.reply != kBusy) return result;
        turnedAway = true;
        // Between 20 and 59 ms. When that would reach the deadline, the answer is given now
        // instead of after a useless sleep.
        const auto pause = kConnectRetry + std::chrono::milliseconds(jitter() % 40);
        if (Clock::now() + pause >= deadline) return busy;
        std::this_thread::sleep_for(pause);
    }
}

InstanceClient::Result InstanceClient::exchange(const std::string& socketPath,
                                                const std::string& request,
                                                Clock::time_point deadline, size_t longest) {
    // Room for the longest answer and its newline, with a floor of 512: 200 gives 512, 4000 gives
    // 4001.
    const size_t maxReply = std::max(kMaxReply, longest + 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs its terminating zero inside sun_path, so a length equal to the array's size
    // is already too long.
    if (socketPath.size() >= sizeof address.sun_path) return failedWith("socket path too long");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    Socket socket;
    if (socket.fd() < 0) return failedWith(std::strerror(errno));
    if (const int error = connectBy(socket.fd(), address, deadline)) {
        // No socket file, or a file nobody listens on: both mean that no instance runs, which
        // callers can tell from a failure.
        if (error == ENOENT || error == ECONNREFUSED) return {Status::noInstance, {}};
        if (error == ETIMEDOUT) return failedWith("the running instance did not answer in time");
        return failedWith(std::strerror(error));
    }
    // Whoever listens there must be this user: nobody else gets to answer in Kestro's name.
    ucred peer{};
    socklen_t size = sizeof peer;
    // Checked before anything is written, so a stranger does not even see the request.
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return failedWith(std::strerror(errno));
    if (peer.uid != ::getuid())
        return failedWith("the socket is served by uid " + std::to_string(peer.uid) +
                          ", not by this user");

    // The newline ends the request for the server, so the request itself must not contain one.
    const std::string line = request + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        if (!waitFor(socket.fd(), POLLOUT, deadline))
            return failedWith("the running instance did not answer in time");
        // May take only part of the line, hence the running offset. MSG_NOSIGNAL turns a closed
        // peer into an error here instead of a signal that would end the process.
        ssize_t n = ::send(socket.fd(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return failedWith("could not send the request");
        sent += static_cast<size_t>(n);
    }

    std::string reply;
    while (reply.find('\n') == std::string::npos && reply.size() < maxReply) {
        if (!waitFor(socket.fd(), POLLIN, deadline))
            return failedWith("the running instance did not answer in time");
        char buffer[256];
        ssize_t n = ::read(socket.fd(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of stream or an error: without a newline so far, it is reported below as a closed
        // connection.
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    const auto end = reply.find('\n');
    if (end == std::string::npos)
        return failedWith(reply.size() < maxReply ? "the running instance closed the connection"
                                                  : "the running instance's answer is too long");
    // What follows the first newline is dropped.
    return {Status::answered, printable(reply.substr(0, end), longest)};
}

std::string InstanceClient::printable(const std::string& text, size_t longest) {
    std::string shown;
    for (char c : text) {
        // Tested before adding, so text of exactly `longest` characters stays whole. With 200, a
        // text of 201 becomes 200 characters and the dots, 203 in all.
        if (shown.size() == longest) return shown + "...";
        const auto byte = static_cast<unsigned char>(c);
        shown.push_back(byte >= 0x20 && byte < 0x7f ? c : '?');
    }
    return shown;
}

}  // namespace kestro
