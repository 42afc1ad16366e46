#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kestro {

class LinuxSystemLog;
class QtMainQueue;
class LinuxProcessService;
class JsonDefaultsStore;
class LinuxResources;
class QtUserInterface;
class XdgAutostartEntry;

// The services every Linux desktop backend has alike: the system log, Qt's main queue, the
// process, the defaults file under the XDG config folder, the resources beside the executable,
// the Qt interface and the XDG autostart entry. A backend builds them once and adds its own.
struct SharedServices {
    using LogLine = std::function<void(const std::string&)>;
    // Makes the defaults store from its folder and the log; a backend that must hear of changes
    // gives its own kind of store.
    using DefaultsMaker =
        std::function<std::unique_ptr<JsonDefaultsStore>(std::filesystem::path, LogLine)>;

    // The log comes first, so that everything built after it can log (the defaults file says
    // so when it was damaged); the log also goes last. None of them talks to the desktop, so a
    // backend builds them before its own pieces.
    static SharedServices build(const DefaultsMaker& makeDefaults = {});

    SharedServices(SharedServices&&) noexcept;
    SharedServices& operator=(SharedServices&&) noexcept;
    ~SharedServices();

    // Writes a line to the log, for the services that are given a log function.
    LogLine logLine() const;
    std::string executableDirectory() const;

    // The shortcuts go with the instance: released for a successor that takes over, taken back
    // (and the ones refused logged) when it hands the instance back.
    template <class Keys>
    void handOverShortcuts(Keys& keys) {
        handOverShortcuts([&keys] { keys.releaseAll(); }, [&keys] { return keys.reclaimAll(); });
    }
    void handOverShortcuts(std::function<void()> release, std::function<int()> reclaim);

    std::unique_ptr<LinuxSystemLog> log;
    std::unique_ptr<QtMainQueue> mainQueue;
    std::unique_ptr<LinuxProcessService> process;
    std::unique_ptr<JsonDefaultsStore> defaults;
    std::unique_ptr<LinuxResources> resources;
    std::unique_ptr<QtUserInterface> userInterface;
    std::unique_ptr<XdgAutostartEntry> loginItems;

private:
    SharedServices() = default;
};

}  // namespace kestro
