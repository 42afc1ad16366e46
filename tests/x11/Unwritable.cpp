/*
 * Takes write access to a path away for the lifetime of an object, first by the immutable
 * attribute and, where that cannot be set, by the mode bits. The constructor records which way
 * worked; the destructor uses that to undo it.
 */
#include "Unwritable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro::x11test {
namespace {

bool setImmutable(const std::filesystem::path& path, bool on) {
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps the open from waiting on a
    // FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only this one bit changes; the other flags go back as they were read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

Unwritable::Unwritable(std::filesystem::path path) : path_(std::move(path)) {
    // Root writes through any mode; only the immutable attribute stops it.
    immutable_ = setImmutable(path_, true);
    if (immutable_) {
        holds_ = true;
        return;
    }
    std::error_code ec;
    std::filesystem::permissions(path_,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove, ec);
    holds_ = !ec && ::geteuid() != 0;
}

Unwritable::~Unwritable() {
    // Comes first, because the mode of an immutable file cannot be changed.
    if (immutable_) setImmutable(path_, false);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
}

}  // namespace kestro::x11test
