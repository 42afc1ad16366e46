/*
 * Builds the set of services a Linux desktop backend starts from and ties them together through
 * the log and the process service. The order in build matters: the log function and the executable
 * path are read from members that must already be filled. The resulting struct can be moved but
 * not copied, and the log functions it hands out keep working after a move.
 */
#include "platform/qt/SharedServices.h"

#include "platform/files/JsonDefaultsStore.h"
#include "platform/files/LinuxResources.h"
#include "platform/files/XdgAutostartEntry.h"
#include "platform/files/XdgConfigHome.h"
#include "platform/process/LinuxProcessService.h"
#include "platform/process/LinuxSystemLog.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtSettingsPage.h"
#include "platform/qt/QtSettingsTabs.h"
#include "platform/qt/QtUserInterface.h"

namespace kestro {

SharedServices SharedServices::build(const DefaultsMaker& makeDefaults) {
    SharedServices s;
    s.log = std::make_unique<LinuxSystemLog>();
    s.mainQueue = std::make_unique<QtMainQueue>();
    s.process = std::make_unique<LinuxProcessService>();
    const auto directory = xdgConfigHome("/tmp") / "kestro";
    s.defaults = makeDefaults ? makeDefaults(directory, s.logLine())
                              : std::make_unique<JsonDefaultsStore>(directory, s.logLine());
    // Needs s.process from above, since executableDirectory() dereferences it.
    s.resources = std::make_unique<LinuxResources>(s.executableDirectory());
    s.userInterface = std::make_unique<QtUserInterface>();
    s.userInterface->addRenderer(QtSettingsTabs::render);
    s.userInterface->addRenderer(QtSettingsPage::render);
    s.loginItems = std::make_unique<XdgAutostartEntry>(XdgAutostartEntry::defaultDirectory(),
                                                       s.process->executablePath());
    return s;
}

// Defaulted here because the header only forward-declares the services, and destroying a
// unique_ptr needs the complete type.
SharedServices::SharedServices(SharedServices&&) noexcept = default;
SharedServices& SharedServices::operator=(SharedServices&&) noexcept = default;
SharedServices::~SharedServices() = default;

SharedServices::LogLine SharedServices::logLine() const {
    // Captures the log's own address, not this, so the function survives a move of the struct but
    // must not outlive the log.
    return [log = log.get()](const std::string& line) { log->log(line); };
}

std::string SharedServices::executableDirectory() const {
    return std::filesystem::path(process->executablePath()).parent_path().string();
}

void SharedServices::handOverShortcuts(std::function<void()> release,
                                       std::function<int()> reclaim) {
    process->addHandOver(std::move(release), [log = log.get(), reclaim = std::move(reclaim)] {
        // A non-zero count is only logged; the callback returns true either way.
        if (int refused = reclaim())
            log->log("Kestro: " + std::to_string(refused) + " shortcuts could not be taken back");
        return true;
    });
}

}  // namespace kestro
