/*
 * Keeps the path recorded at construction and a list of paired functions, each pair giving up and
 * retaking one thing that makes this process the running instance. handOverInstance and
 * takeBackInstance walk that list in opposite directions, and handedOver_ decides whether either
 * has anything to do.
 */
#include "platform/process/LinuxProcessService.h"

#include <unistd.h>
#include <QCoreApplication>

#include <filesystem>

#include "platform/process/ProcessLauncher.h"

namespace kestro {

LinuxProcessService::LinuxProcessService() : executable_(readExecutablePath()) {}

std::string LinuxProcessService::readExecutablePath() {
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return {};
    const std::string deleted = " (deleted)";
    // "/usr/bin/kestro (deleted)" becomes "/usr/bin/kestro"; the strict size test keeps the cut
    // from leaving an empty path.
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

int32_t LinuxProcessService::processIdentifier() const {
    return static_cast<int32_t>(getpid());
}

bool LinuxProcessService::launch(const std::string& executable,
                                 const std::vector<std::string>& arguments) {
    return ProcessLauncher::spawn(executable, arguments);
}

void LinuxProcessService::handOverInstance() {
    if (handedOver_) return;
    handedOver_ = true;
    for (auto& holding : holdings_) holding.release();
}

bool LinuxProcessService::takeBackInstance() {
    if (!handedOver_) return true;
    for (auto it = holdings_.rbegin(); it != holdings_.rend(); ++it)
        if (!it->takeBack()) return false;
    // Reached only when every holding is back. After a refusal the flag stays set, so the next
    // call starts again from the last holding.
    handedOver_ = false;
    return true;
}

void LinuxProcessService::addHandOver(std::function<void()> release,
                                      std::function<bool()> takeBack) {
    holdings_.push_back({std::move(release), std::move(takeBack)});
}

void LinuxProcessService::terminate() {
    QCoreApplication::quit();
}

}  // namespace kestro
