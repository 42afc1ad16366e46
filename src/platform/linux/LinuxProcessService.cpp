/*
 * Serves the app's process needs from the kernel, Qt and ProcessLauncher, and runs the registered
 * releases when the instance is handed over.
 */
#include "platform/linux/LinuxProcessService.h"

#include <unistd.h>
#include <QCoreApplication>

#include <filesystem>

#include "platform/linux/ProcessLauncher.h"

namespace kestro {

int32_t LinuxProcessService::processIdentifier() const {
    return static_cast<int32_t>(getpid());
}

std::string LinuxProcessService::executablePath() const {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

bool LinuxProcessService::launch(const std::string& executable,
                                 const std::vector<std::string>& arguments) {
    return ProcessLauncher::spawn(executable, arguments);
}

void LinuxProcessService::handOverInstance() {
    // Moved out first, so a release that calls this method again finds an empty list and none runs
    // twice.
    auto releases = std::move(handOvers_);
    handOvers_.clear();
    for (auto& release : releases) release();
}

void LinuxProcessService::terminate() {
    QCoreApplication::quit();
}

}  // namespace kestro
