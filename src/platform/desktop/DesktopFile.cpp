#include "platform/desktop/DesktopFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestro {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> readDesktopFile(const std::string& path, size_t maxBytes,
                                           std::string* refusal) {
    const auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    if (refusal) refusal->clear();
    // A link is followed (a configuration kept with the user's other files is usual), but what
    // it leads to is looked at only once open: O_NONBLOCK keeps the open of a FIFO from waiting
    // for a writer, and fstat then says what was opened, with no window to swap it.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return refuse(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) return refuse(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return refuse("not a regular file");
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return refuse("larger than " + std::to_string(maxBytes) + " bytes");
    // The size may change while it is read: never more than the cap, whatever fstat said.
    std::string text;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::strerror(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > maxBytes)
            return refuse("larger than " + std::to_string(maxBytes) + " bytes");
    }
    return text;
}

}  // namespace kestro
