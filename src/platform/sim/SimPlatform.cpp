/*
 * Joins the simulated services into one desktop, with helpers that update two services together so
 * that they agree. It also lists the live overlay panels as raw pointers, which each panel's
 * destruction callback takes out again.
 */
#include "platform/sim/SimPlatform.h"

#include <algorithm>

namespace kestro {

SimPlatform::SimPlatform() {
    screens_.setScreens({Screen{"sim-0", Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805)}});
    if (Platform::isInstalled()) previous_ = &Platform::current();
    Platform::install(this);
}

SimPlatform::~SimPlatform() {
    // Runs while this platform is still installed and its services still exist.
    destroySharedInstances();
    // If another platform has been installed since, it stays current.
    if (Platform::isInstalled() && &Platform::current() == this) Platform::install(previous_);
}

std::unique_ptr<OverlayPanel> SimPlatform::createOverlayPanel(OverlayPanel::DrawCallback draw) {
    ++panelsCreated_;
    std::weak_ptr<std::vector<SimOverlayPanel*>> registry = panels_;
    auto panel = std::make_unique<SimOverlayPanel>(std::move(draw), [registry](SimOverlayPanel* p) {
        // A panel may outlive the platform: the weak pointer then fails to lock and nothing is
        // erased.
        if (auto list = registry.lock()) std::erase(*list, p);
    });
    panels_->push_back(panel.get());
    return panel;
}

SimOverlayPanel* SimPlatform::lastOverlayPanel() const {
    return panels_->empty() ? nullptr : panels_->back();
}

SimElementPtr SimPlatform::addApp(int32_t pid, std::optional<std::string> bundleId,
                                  std::optional<std::string> name) {
    workspace_.addApp({pid, std::move(bundleId), std::move(name)});
    return accessibility_.addApp(pid);
}

SimElementPtr SimPlatform::addWindow(int32_t pid, Rect axFrame) {
    if (!workspace_.runningApplication(pid)) workspace_.addApp({pid, std::nullopt, std::nullopt});
    return accessibility_.addWindow(pid, axFrame);
}

void SimPlatform::focus(const SimElementPtr& window) {
    accessibility_.focus(window);
    workspace_.activate(window->pid);
}

void SimPlatform::mouse(MouseEventType type, Point appKitLocation) {
    // The pointer moves first, so it is in place when the event is injected.
    screens_.setMouseLocation(appKitLocation);
    monitors_.inject(MouseEvent{type});
}

}  // namespace kestro
