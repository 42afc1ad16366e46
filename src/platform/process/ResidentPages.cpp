#include "platform/process/ResidentPages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kestro {

namespace {

// Code is mapped read-only and executable and never written; fonts and fontconfig's caches are
// read-only files. Read-only data of libraries is excluded on purpose: it was written while the
// library was relocated, and dropping it would bring back the file's unrelocated bytes.
bool releasable(const std::string& perms, const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    if (perms == "r-xp") return true;
    if (perms != "r--p" && perms != "r--s") return false;
    if (path.find(".so") != std::string::npos) return false;
    return path.find("/fonts/") != std::string::npos ||
           path.find("/fontconfig/") != std::string::npos;
}

}  // namespace

void ResidentPages::releaseReadOnlyFilePages() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, device, inode, path;
        in >> range >> perms >> offset >> device >> inode;
        std::getline(in >> std::ws, path);
        if (!releasable(perms, path)) continue;
        const auto dash = range.find('-');
        if (dash == std::string::npos) continue;
        const uintptr_t start = std::strtoull(range.c_str(), nullptr, 16);
        const uintptr_t end = std::strtoull(range.c_str() + dash + 1, nullptr, 16);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
}

}  // namespace kestro
