#pragma once

#include <QDBusConnection>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/gnome/GnomeExtensionState.h"

namespace kestro {

// Kestro's GNOME Shell extension on this user's desktop. At the first start (and whenever
// Kestro's own copy differs from the user's) it installs the form the running Shell loads into
// the user's extensions folder, unless a system copy the Shell loads is there already, and adds
// its UUID to org.gnome.shell enabled-extensions, changing nothing else. The Shell loads an
// extension installed while it runs only at the next login; until then, and whenever the
// extension is off or missing, `obstacle` says which.
class GnomeExtensionSetup {
public:
    using Log = std::function<void(const std::string& line)>;

    struct Places {
        // Where Kestro's program is: the build tree's gnome-shell/ is beside it, an installed
        // one's under ../share/kestro/.
        std::filesystem::path programDirectory;
        // $XDG_DATA_HOME and $XDG_DATA_DIRS, as the Shell reads them.
        std::filesystem::path userData;
        std::vector<std::filesystem::path> systemData;
        // Kestro's running program, the one a copy it installs serves.
        std::string executable;

        static Places fromEnvironment(const std::filesystem::path& programDirectory);
    };

    GnomeExtensionSetup(QDBusConnection bus, Places places, Log log);

    // Installs and enables the extension where needed; returns whether anything was changed.
    bool install();
    // At start: installs where needed and, while the extension does not answer, says in the log
    // what keeps it away and what to do.
    void start(bool answering);
    // What keeps window control away; `answering` is whether the extension answers on the bus.
    // The Shell and the settings are asked again at most every few seconds (the settings page
    // asks every second while windows cannot be moved).
    WindowControlObstacle obstacle(bool answering);
    // One line for the log saying what keeps window control away and what to do.
    static std::string advice(WindowControlObstacle obstacle);

    // The Shell's version (org.gnome.Shell ShellVersion), empty when it does not answer.
    std::string shellVersion();
    // Kestro's own copy of a form, when it has one.
    std::optional<std::filesystem::path> ownCopy(GnomeExtensionState::Form form) const;
    std::filesystem::path userCopy() const;

private:
    // Whether a system copy the Shell loads is there, and whether it serves this program.
    bool systemCopyLoads(int shellMajor, bool servingThisProgram = false) const;
    std::optional<std::vector<std::string>> readList(const char* key);
    bool writeList(const char* key, const std::vector<std::string>& list);
    std::optional<bool> readBoolean(const char* key);
    std::optional<int> shellState();

    WindowControlObstacle lookUp();

    QDBusConnection bus_;
    Places places_;
    Log log_;
    std::optional<std::chrono::steady_clock::time_point> lookedUp_;
    WindowControlObstacle lastObstacle_ = WindowControlObstacle::none;
    // The last install failed: nothing counts as installed.
    bool installFailed_ = false;
};

}  // namespace kestro
