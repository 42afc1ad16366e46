/*
 * Replaces a file as a whole through a temporary one. replace() makes up a random name in the
 * target's own directory, lets writeNew() fill and flush that file, renames it over the target and
 * then flushes the directory. The order matters: data flushed only after the rename could leave
 * the new name pointing at incomplete contents after a power cut. Errors travel as errno values,
 * which each cleanup path saves before its own system calls can overwrite them.
 */
#include "platform/linux/DurableFile.h"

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
bool writeNew(const std::filesystem::path& path, const std::string& data,
              std::optional<mode_t> exactMode) {
    // O_EXCL makes open fail when the name already exists, so another writer's file is never
    // truncated or, on failure, unlinked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    auto fail = [&] {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return false;
    };
    // fchmod ignores the umask, unlike the mode passed to open: 0644 under umask 077 would come
    // out as 0600.
    if (exactMode && ::fchmod(fd, *exactMode) != 0) return fail();
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        // write may take only part of the data, so the loop goes on from the first byte not yet
        // written.
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail();
    // A close error also counts as failure; fail() is not used here because it would close the
    // descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> DurableFile::replace(const std::filesystem::path& target,
                                                const std::string& data,
                                                std::optional<mode_t> exactMode) {
    std::random_device random;
    // A stream, not string concatenation: GCC 12 at -O3 warns falsely about the latter here.
    std::ostringstream name;
    name << '.' << target.filename().string() << ".tmp-" << std::hex << random() << random();
    const std::filesystem::path directory = target.parent_path();
    const std::filesystem::path temp = directory / name.str();
    if (!writeNew(temp, data, exactMode)) return errnoText(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return errnoText(error);
    }
    // The new file is already in place here, so a directory that cannot be synced does not turn
    // the result into a failure.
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
