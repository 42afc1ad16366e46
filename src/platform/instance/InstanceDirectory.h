#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kestro {

// The private directory that holds the single-instance socket and its lock. Only its owner may
// use it: anyone who could write there could pose as the running instance or lock it out.
//
// Its place depends on the user alone, never on the environment of the launch, so that every
// launch of one user finds the same lock: "/run/user/<uid>/kestro" when the system gives the
// user a private runtime directory there, else "<home>/.cache/kestro" with the home directory of
// the password database. Nobody else can create either before the user does.
class InstanceDirectory {
public:
    // For tests and packaging checks only: an absolute directory used instead, so that several
    // private desktops of one user can each run their own Kestro.
    static constexpr const char* kOverrideVariable = "KESTRO_INSTANCE_DIR";

    struct Location {
        std::string path;   // empty when no usable place was found
        std::string error;  // why, when `path` is empty
    };

    // The place for `uid` on this machine, honouring the override variable.
    static Location locate(uid_t uid);
    // The choice itself: `override` when given (it must be absolute), else "<runUser>/kestro"
    // when `runUser` is a real directory owned by `uid` and closed to others, else
    // "<home>/.cache/kestro" (`home` must be absolute).
    static Location choose(const char* override, const std::string& runUser,
                           const std::string& home, uid_t uid);

    // Creates the directory with mode 0700 when it is missing (its parent too, when that is
    // missing), then checks what is there: a real directory (not a link), owned by `uid`, closed
    // to group and others. The reason when it is refused.
    static std::optional<std::string> prepare(const std::string& path, uid_t uid);
    // The same checks without creating anything: none when the directory is missing or fine.
    static std::optional<std::string> inspect(const std::string& path, uid_t uid);
};

}  // namespace kestro
