#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kestro {

// The private directory that holds the single-instance socket and its lock. Only its owner may
// use it: anyone who could write there could pose as the running instance or lock it out.
class InstanceDirectory {
public:
    // "$XDG_RUNTIME_DIR/kestro", or "/tmp/kestro-<uid>" when the runtime directory is not set.
    static std::string location(const char* runtimeDir, uid_t uid);
    // Creates the directory with mode 0700 when it is missing, then checks what is there: a real
    // directory (not a link), owned by `uid`, closed to group and others. The reason when it is
    // refused.
    static std::optional<std::string> prepare(const std::string& path, uid_t uid);
};

}  // namespace kestro
