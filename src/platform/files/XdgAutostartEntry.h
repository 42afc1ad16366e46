#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace kestro {

// Launch at login as the desktop's autostart directory sees it: the entry kestro.desktop, which
// starts the running executable. Only that one file is ever written or removed; the user's other
// entries in the directory are left alone. The entry is replaced through a temporary file and a
// rename, so a crash or a full disk leaves the old entry or the new one, never half of one.
class XdgAutostartEntry : public LoginItems {
public:
    XdgAutostartEntry(std::filesystem::path autostartDirectory, std::string executable);

    bool supported() const override { return true; }
    std::optional<LoginItemError> registerApp() override;
    std::optional<LoginItemError> unregisterApp() override;
    // The entry exists, starts an executable that exists and the user has not hidden it.
    bool isEnabled() const override;

    // $XDG_CONFIG_HOME/autostart when that is an absolute path, else ~/.config/autostart.
    static std::filesystem::path defaultDirectory();
    // The whole entry for `executable`.
    static std::string contents(const std::string& executable);
    // `executable` as the Exec value: quoted when it has to be, escaped for the file.
    static std::string execValue(const std::string& executable);
    // The program an Exec value starts; none when the value cannot be read.
    static std::optional<std::string> programOf(const std::string& execValue);

private:
    std::filesystem::path directory_;
    std::filesystem::path entry_;
    std::string executable_;
};

}  // namespace kestro
