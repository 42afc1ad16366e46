/*
 * Sends one request line over a Unix stream socket and waits for one line back. A failed connect
 * is sorted into "no instance" or a real failure, so a caller can tell an absent instance from a
 * broken one. The timeout covers the wait for the whole answer, not each read, and the descriptor
 * is closed on each way out.
 */
#include "platform/linux/InstanceClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestro {

namespace {

InstanceClient::Result failedWith(const std::string& why) {
    return {InstanceClient::Status::failed, why};
}

}  // namespace

InstanceClient::Result InstanceClient::send(const std::string& socketPath,
                                            const std::string& request,
                                            std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit as well: with Linux's 108-byte sun_path the longest path
    // accepted has 107 characters.
    if (socketPath.size() >= sizeof address.sun_path) return failedWith("socket path too long");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failedWith(std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nobody
        // listens on it.
        if (error == ENOENT || error == ECONNREFUSED) return {Status::noInstance, {}};
        return failedWith(std::strerror(error));
    }

    const std::string line = request + "\n";
    // MSG_NOSIGNAL turns a peer that has hung up into an error return; without it SIGPIPE would
    // end the process by default.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        return failedWith("could not send the request");
    }

    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Worked out anew on each pass, so an answer trickling in piece by piece cannot extend the
        // wait. Less than a whole millisecond rounds down to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::close(fd);
            return failedWith("the running instance did not answer in time");
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The peer closed or the read failed; without a newline in `reply` this becomes a failure
        // below, even if part of a line came.
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
        if (reply.find('\n') != std::string::npos) break;
    }
    ::close(fd);
    auto end = reply.find('\n');
    if (end == std::string::npos) return failedWith("the running instance closed the connection");
    return {Status::answered, reply.substr(0, end)};
}

}  // namespace kestro
