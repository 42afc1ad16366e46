/*
 * Finds the configuration folder, trying the environment before the password database.
 */
#include "platform/files/XdgConfigHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kestro {

std::filesystem::path xdgConfigHome(const char* lastResort) {
    // Testing the first character rejects an empty value as well as a relative path.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : lastResort;
    }
    return std::filesystem::path(home) / ".config";
}

}  // namespace kestro
