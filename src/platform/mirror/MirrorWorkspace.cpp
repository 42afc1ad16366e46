/*
 * Derives the running applications from the windows in the snapshot, so a process without windows
 * does not appear. The backend calls stateChanged after a new snapshot, and observers then hear of
 * a new active application.
 */
#include "platform/mirror/MirrorWorkspace.h"

#include "platform/mirror/MirrorElement.h"
#include "platform/mirror/MirrorLink.h"
#include "platform/process/ProcessLauncher.h"

namespace kestro {

namespace {

// The class is preferred as the display name, with the identifier standing in when there is none.
// Both fields stay unset if the window gives neither.
RunningApplication describe(const DesktopMirror::Window& w) {
    RunningApplication app;
    app.processIdentifier = w.pid;
    const std::string id = applicationIdentifier(w);
    if (!id.empty()) app.bundleIdentifier = id;
    if (!w.resourceClass.empty())
        app.localizedName = w.resourceClass;
    else if (!id.empty())
        app.localizedName = id;
    return app;
}

}  // namespace

std::optional<RunningApplication> MirrorWorkspace::frontmostApplication() {
    const auto* w = session_.state().activeWindow();
    if (!w || w->pid <= 0) return std::nullopt;
    return describe(*w);
}

std::optional<RunningApplication> MirrorWorkspace::runningApplication(int32_t pid) {
    const auto& windows = session_.state().windows;
    // Searched from the top, so the topmost of the process's windows supplies the name and
    // identifier.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (it->pid == pid) return describe(*it);
    return std::nullopt;
}

std::vector<RunningApplication> MirrorWorkspace::runningApplications() {
    std::vector<RunningApplication> list;
    for (const auto& w : session_.state().windows) {
        if (w.pid <= 0) continue;
        bool seen = false;
        // A process with several windows is listed once, described by its bottommost one.
        for (const auto& a : list) seen = seen || a.processIdentifier == w.pid;
        if (!seen) list.push_back(describe(w));
    }
    return list;
}

// The window's own entry is tried first, since windows of one process can carry different desktop
// files or classes. The pid is used when the element is foreign or its window is gone.
std::optional<RunningApplication> MirrorWorkspace::applicationOfWindow(const AXElement& window,
                                                                       int32_t pid) {
    if (auto* e = dynamic_cast<MirrorElement*>(window.get()))
        if (const auto* w = session_.state().window(e->id)) return describe(*w);
    return runningApplication(pid);
}

void MirrorWorkspace::addActivationObserver(
    std::function<void(const std::optional<RunningApplication>&)> observer) {
    observers_.push_back(std::move(observer));
}

void MirrorWorkspace::stateChanged() {
    auto front = frontmostApplication();
    std::optional<int32_t> pid;
    if (front) pid = front->processIdentifier;
    // Having no active application is not announced and leaves lastActivePid_ alone, so going from
    // an application to none and back to it notifies nobody.
    if (pid == lastActivePid_ || !pid) return;
    lastActivePid_ = pid;
    for (const auto& o : observers_) o(front);
}

bool MirrorWorkspace::openURL(const std::string& url) {
    return ProcessLauncher::spawn("xdg-open", {url});
}

}  // namespace kestro
