#include "platform/files/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <sstream>
#include <system_error>

namespace kestro {

namespace {

// Writes all of `data` to a new file at `path` and flushes it to disk. When that fails, errno
// tells why and no file is left at `path`.
bool writeNew(const std::filesystem::path& path, const std::string& data, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    auto fail = [&] {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return false;
    };
    if (::fchmod(fd, mode) != 0) return fail();
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail();
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        errno = error;
        return false;
    }
    return true;
}

// Follows symbolic links at `path` (not in the folders above it, which a rename goes through
// anyway) to the file they name. Relative links are read from the folder of the link. Sets errno
// and returns nothing when a link cannot be read or there are too many of them.
std::optional<std::filesystem::path> followLinks(std::filesystem::path path) {
    // As many as the kernel itself follows before it gives up with ELOOP.
    constexpr int kMaxLinks = 40;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;  // a new file, or the end of a dangling link
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec) {
            errno = ec.value();
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    errno = ELOOP;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> DurableFile::replace(const std::filesystem::path& link,
                                                const std::string& data, mode_t newFileMode) {
    const auto resolved = followLinks(link);
    if (!resolved) return errnoText(errno);
    const std::filesystem::path& target = *resolved;
    mode_t mode = newFileMode;
    if (struct stat st{}; ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    std::random_device random;
    // A stream, not string concatenation: GCC 12 at -O3 warns falsely about the latter here.
    std::ostringstream name;
    name << '.' << target.filename().string() << ".tmp-" << std::hex << random() << random();
    const std::filesystem::path directory = target.parent_path();
    const std::filesystem::path temp = directory / name.str();
    if (!writeNew(temp, data, mode)) return errnoText(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return errnoText(error);
    }
    syncDirectory(directory);
    return std::nullopt;
}

void DurableFile::syncDirectory(const std::filesystem::path& directory) {
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

std::string DurableFile::errnoText(int error) {
    return std::generic_category().message(error);
}

}  // namespace kestro
