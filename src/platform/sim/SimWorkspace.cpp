/*
 * Keeps the running applications, the frontmost process id and the activation observers.
 * Activating an application stores its id before the observers are told, so they can already read
 * it.
 */
#include "platform/sim/SimWorkspace.h"

#include <algorithm>

namespace kestro {

std::optional<RunningApplication> SimWorkspace::frontmostApplication() {
    if (!frontmost_) return std::nullopt;
    if (auto app = runningApplication(*frontmost_)) return app;
    // A frontmost id that is not in the list still gives an application, with only its pid filled
    // in.
    return RunningApplication{*frontmost_, std::nullopt, std::nullopt};
}

std::optional<RunningApplication> SimWorkspace::runningApplication(int32_t pid) {
    for (const auto& app : apps_)
        if (app.processIdentifier == pid) return app;
    return std::nullopt;
}

void SimWorkspace::addActivationObserver(
    std::function<void(const std::optional<RunningApplication>&)> observer) {
    observers_.push_back(std::move(observer));
}

bool SimWorkspace::openURL(const std::string& url) {
    opened_.push_back(url);
    return openResult_;
}

void SimWorkspace::addApp(RunningApplication app) {
    // Keeps each pid unique; a replaced application moves to the end of the list.
    removeApp(app.processIdentifier);
    apps_.push_back(std::move(app));
}

void SimWorkspace::removeApp(int32_t pid) {
    std::erase_if(apps_, [pid](const RunningApplication& a) { return a.processIdentifier == pid; });
}

void SimWorkspace::activate(int32_t pid) {
    frontmost_ = pid;
    notifyActivation(frontmostApplication());
}

void SimWorkspace::notifyActivation(const std::optional<RunningApplication>& app) {
    // Loops over a copy, so an observer may add another one, which first hears the next notice.
    for (auto observers = observers_; auto& o : observers) o(app);
}

}  // namespace kestro
