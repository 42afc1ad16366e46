#include "platform/x11/X11Workspace.h"

#include "platform/process/ProcessLauncher.h"
#include "platform/x11/X11Element.h"
#include "platform/x11/X11EventPump.h"

namespace kestro {

X11Workspace::X11Workspace(XConnection& x, X11EventPump& events) : x_(x) {
    if (auto active = x_.activeWindow()) lastActivePid_ = x_.pidOf(*active);
    events.addListener([this](const xcb_generic_event_t& e) { return onEvent(e); });
}

RunningApplication X11Workspace::describe(int32_t pid, xcb_window_t window, bool named) {
    // The class part of WM_CLASS stands for the application's identity, and for its name when
    // no desktop entry gives a readable one.
    auto cls = x_.windowClass(window);
    RunningApplication app{pid, cls, cls};
    if (named && cls) {
        const auto instance = x_.windowInstance(window);
        if (auto name = names_.nameFor(*cls, instance.value_or(std::string()),
                                       language_ ? language_() : std::string("en")))
            app.localizedName = std::move(name);
    }
    return app;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    auto active = x_.activeWindow();
    if (!active) return std::nullopt;
    auto pid = x_.pidOf(*active);
    if (!pid) return std::nullopt;
    return describe(*pid, *active);
}

std::optional<RunningApplication> X11Workspace::runningApplication(int32_t pid) {
    for (const auto& c : x_.clients())
        if (c.pid == pid) return describe(pid, c.window);
    return std::nullopt;
}

std::optional<RunningApplication> X11Workspace::applicationOfWindow(const AXElement& window,
                                                                    int32_t pid) {
    auto* e = dynamic_cast<const X11Element*>(window.get());
    if (!e || (e->kind != X11Element::Kind::window && e->kind != X11Element::Kind::decoration))
        return runningApplication(pid);
    return describe(pid, e->client, false);
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
    std::vector<RunningApplication> apps;
    for (const auto& c : x_.clients()) {
        bool seen = false;
        for (const auto& a : apps) seen = seen || a.processIdentifier == *c.pid;
        if (!seen) apps.push_back(describe(*c.pid, c.window));
    }
    return apps;
}

void X11Workspace::addActivationObserver(
    std::function<void(const std::optional<RunningApplication>&)> observer) {
    observers_.push_back(std::move(observer));
}

bool X11Workspace::onEvent(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (e.window != x_.root() || e.atom != x_.ewmh()->_NET_ACTIVE_WINDOW) return false;
    // Window managers pass through "no active window" between two windows and some repeat the
    // same value: only a window of another process is an activation.
    auto active = x_.activeWindow();
    if (!active) return false;
    auto pid = x_.pidOf(*active);
    if (!pid || pid == lastActivePid_) return false;
    lastActivePid_ = pid;
    const std::optional<RunningApplication> app = describe(*pid, *active);
    auto observers = observers_;
    for (auto& observer : observers) observer(app);
    return false;
}

// xdg-open is started directly, so nothing in the URL is ever read by a shell.
bool X11Workspace::openURL(const std::string& url) {
    return ProcessLauncher::spawn("xdg-open", {url});
}

}  // namespace kestro
