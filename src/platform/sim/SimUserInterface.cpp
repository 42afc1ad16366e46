/*
 * Creates windows that join a shared list on construction and leave it on destruction, and records
 * alerts without showing them.
 */
#include "platform/sim/SimUserInterface.h"

#include <algorithm>

namespace kestro {

SimAppWindow::SimAppWindow(Size size, unsigned mask,
                           std::shared_ptr<std::vector<SimAppWindow*>> registry)
    : contentSize(size), styleMask(mask), registry_(registry) {
    registry->push_back(this);
}

SimAppWindow::~SimAppWindow() {
    // If the interface is already gone, so is the list, and there is nothing to leave.
    if (auto list = registry_.lock()) std::erase(*list, this);
}

void SimAppWindow::makeKeyAndOrderFront() {
    ++orderFrontCount;
    visible_ = true;
}

std::unique_ptr<AppWindow> SimUserInterface::createWindow(Size contentSize, unsigned styleMask) {
    ++windowsCreated;
    return std::make_unique<SimAppWindow>(contentSize, styleMask, windows_);
}

int SimUserInterface::runModal(const Alert& alert) {
    alerts.push_back(alert);
    // Returns at once, whatever the alert offers.
    return 0;
}

}  // namespace kestro
