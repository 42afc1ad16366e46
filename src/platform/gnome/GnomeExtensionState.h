#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"

namespace kestro {

// What Kestro decides about its GNOME Shell extension from what it finds: which of its two forms
// the running Shell loads, whether the Shell's list of enabled extensions needs Kestro's, and
// what keeps window control away while the extension does not answer.
namespace GnomeExtensionState {

inline constexpr const char* kUuid = "kestro@kestro.io";

// GNOME 43 and 44 load extensions written with `imports`; 45 and later load ES modules.
enum class Form { imports, modules };
// The form for a Shell version as the Shell gives it ("43.9", "45.beta", "46.rc"); none for a
// version that cannot be read.
std::optional<Form> formFor(const std::string& shellVersion);
// The folder of each form under Kestro's gnome-shell/ folder.
const char* folderOf(Form form);
// The major versions a metadata.json's "shell-version" names; empty for an unreadable file.
std::vector<int> shellVersions(const std::string& metadataJson);
// The major version of a Shell version text, or none.
std::optional<int> majorVersion(const std::string& shellVersion);

// A string list as `gsettings get` prints it ("['a', 'b']", "@as []"), or none when it is not one.
std::optional<std::vector<std::string>> parseStringList(const std::string& text);
// The list in the form `gsettings set` takes.
std::string formatStringList(const std::vector<std::string>& list);

// The extension's states as GNOME Shell reports them (org.gnome.Shell.Extensions).
enum ShellState {
    kStateEnabled = 1,
    kStateDisabled = 2,
    kStateError = 3,
    kStateOutOfDate = 4,
    kStateInitialized = 6,
    kStateUninstalled = 99,
};

struct Facts {
    // Kestro's extension answers on the session bus: nothing is missing.
    bool answering = false;
    // A copy the running Shell can load is installed, for the user or for the system.
    bool installed = false;
    // The user's settings: the extension in org.gnome.shell enabled-extensions, in
    // disabled-extensions, and the switch for all of the user's extensions
    // (disable-user-extensions).
    bool listedEnabled = false;
    bool listedDisabled = false;
    bool userExtensionsOff = false;
    // The state the Shell reports for the extension, none when it does not know it (it was
    // installed after the Shell started, or not at all).
    std::optional<int> shellState;
};

WindowControlObstacle obstacle(const Facts& facts);

}  // namespace GnomeExtensionState

}  // namespace kestro
