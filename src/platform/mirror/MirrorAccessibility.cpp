/*
 * Answers window-access queries from the last snapshot the compositor's side reported and turns
 * writes into commands for it. A MirrorElement holds just a pid or a window id, so each read looks
 * the window up afresh and fails with kAXErrorInvalidUIElement once it is gone. Position and size
 * writes gather in pending_ until flushWrites merges them into frames, while unminimize and
 * unfullscreen are queued at once. A write does not show in a read until a newer snapshot reports
 * it.
 */
#include "platform/mirror/MirrorAccessibility.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/mirror/MirrorElement.h"
#include "platform/mirror/MirrorLink.h"

namespace kestro {

namespace {

// The role of docks, the desktop and other windows that are not Kind::normal, so a caller that
// finds one under the pointer can tell it from an application's window.
constexpr const char* kUnknownRole = "AXUnknown";

// Takes a flag as a bool or as a number, where 0 is false and anything else true. Other value
// types give nullopt, which the caller turns into kAXErrorIllegalArgument.
std::optional<bool> asBool(const AXValue& value) {
    if (auto* b = std::get_if<bool>(&value)) return *b;
    if (auto* d = std::get_if<double>(&value)) return *d != 0;
    return std::nullopt;
}

bool isAppWindow(const DesktopMirror::Window& w) {
    return w.kind == DesktopMirror::Kind::normal;
}

}  // namespace

MirrorAccessibility::MirrorAccessibility(MirrorLink& session) : session_(session) {}

AXElement MirrorAccessibility::createSystemWide() {
    return MirrorElement::systemWide();
}

AXElement MirrorAccessibility::createApplication(int32_t pid) {
    return MirrorElement::application(pid);
}

// Callers use the pointer at once and keep the id instead, since the next report can replace the
// snapshot it points into.
const DesktopMirror::Window* MirrorAccessibility::windowOf(const std::string& id) const {
    return session_.state().window(id);
}

AXError MirrorAccessibility::copyAttributeValue(const AXElement& element,
                                                const std::string& attribute, AXValue& value) {
    // A null handle, or one that is not a MirrorElement, fails the cast and is refused before any
    // state is read.
    auto* e = dynamic_cast<MirrorElement*>(element.get());
    if (!e) return kAXErrorIllegalArgument;
    if (!session_.connected()) return kAXErrorAPIDisabled;
    switch (e->kind) {
        case MirrorElement::Kind::systemWide: {
            if (attribute == kAXRoleAttribute) {
                value = std::string("AXSystemWide");
                return kAXErrorSuccess;
            }
            if (attribute != kAXFocusedApplicationAttribute) return kAXErrorAttributeUnsupported;
            const auto* active = session_.state().activeWindow();
            // An active window without a positive pid cannot name an application, so it reads as
            // no value.
            if (!active || active->pid <= 0) return kAXErrorNoValue;
            value = MirrorElement::application(active->pid);
            return kAXErrorSuccess;
        }
        case MirrorElement::Kind::application:
            return readApplication(e->pid, attribute, value);
        case MirrorElement::Kind::window: {
            const auto* w = windowOf(e->id);
            if (!w) return kAXErrorInvalidUIElement;
            return readWindow(*w, attribute, value);
        }
    }
    return kAXErrorFailure;
}

// An application exists here only through its windows. Any kind of window makes the pid valid, so
// a process with just a dock has a role but an empty window list, while a pid without windows is
// an invalid element. The snapshot is walked backwards to get the topmost window first.
AXError MirrorAccessibility::readApplication(int32_t pid, const std::string& attribute,
                                             AXValue& value) {
    const auto& state = session_.state();
    std::vector<std::string> windows;  // topmost first
    bool any = false;
    for (auto it = state.windows.rbegin(); it != state.windows.rend(); ++it) {
        if (it->pid != pid) continue;
        any = true;
        if (isAppWindow(*it)) windows.push_back(it->id);
    }
    if (!any) return kAXErrorInvalidUIElement;
    if (attribute == kAXRoleAttribute) {
        value = std::string(kAXApplicationRole);
        return kAXErrorSuccess;
    }
    if (attribute == kAXWindowsAttribute) {
        std::vector<AXElement> elements;
        for (const auto& id : windows) elements.push_back(MirrorElement::window(id));
        value = std::move(elements);
        return kAXErrorSuccess;
    }
    if (attribute == kAXFocusedWindowAttribute) {
        if (windows.empty()) return kAXErrorNoValue;
        // With normal windows A, B and C from the bottom up, the result is B when B is active, and
        // C when the active window belongs to another application.
        const bool activeHere =
            std::find(windows.begin(), windows.end(), state.active) != windows.end();
        value = MirrorElement::window(activeHere ? state.active : windows.front());
        return kAXErrorSuccess;
    }
    if (attribute == kAXParentAttribute) return kAXErrorNoValue;
    return kAXErrorAttributeUnsupported;
}

AXError MirrorAccessibility::readWindow(const DesktopMirror::Window& w,
                                        const std::string& attribute, AXValue& value) {
    const auto& state = session_.state();
    if (attribute == kAXPositionAttribute) {
        // With the primary output at x = 1920, a frame at x = 2020 reads as 100. flushWrites adds
        // the same origin back, so a position that was read can be written unchanged.
        value = Point{w.frame.x - state.originX(), w.frame.y - state.originY()};
        return kAXErrorSuccess;
    }
    if (attribute == kAXSizeAttribute) {
        value = Size{double(w.frame.width), double(w.frame.height)};
        return kAXErrorSuccess;
    }
    if (attribute == kAXRoleAttribute) {
        value = std::string(isAppWindow(w) ? kAXWindowRole : kUnknownRole);
        return kAXErrorSuccess;
    }
    if (attribute == kAXParentAttribute) {
        if (w.pid <= 0) return kAXErrorNoValue;
        value = MirrorElement::application(w.pid);
        return kAXErrorSuccess;
    }
    if (attribute == kAXMinimizedAttribute) {
        value = w.minimized;
        return kAXErrorSuccess;
    }
    if (attribute == kAXFullScreenAttribute) {
        value = w.fullScreen;
        return kAXErrorSuccess;
    }
    if (attribute == kAXMainAttribute) {
        if (state.active == w.id) {
            value = true;
            return kAXErrorSuccess;
        }
        // Not active: main when its application's active window is elsewhere and it is on top.
        const DesktopMirror::Window* top = nullptr;
        // True when one of the application's normal windows is active, which rules out this one,
        // as the active window has already returned above. With A below B in one application, B
        // reads false while A is active and true while another application is.
        bool appActive = false;
        for (auto it = state.windows.rbegin(); it != state.windows.rend(); ++it) {
            if (it->pid != w.pid || !isAppWindow(*it)) continue;
            if (!top) top = &*it;
            appActive = appActive || it->id == state.active;
        }
        value = !appActive && top && top->id == w.id;
        return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
}

AXError MirrorAccessibility::setAttributeValue(const AXElement& element,
                                               const std::string& attribute, const AXValue& value) {
    auto* e = dynamic_cast<MirrorElement*>(element.get());
    if (!e) return kAXErrorIllegalArgument;
    if (e->kind != MirrorElement::Kind::window) return kAXErrorAttributeUnsupported;
    if (!session_.connected()) return kAXErrorAPIDisabled;
    if (!windowOf(e->id)) return kAXErrorInvalidUIElement;
    if (attribute == kAXSizeAttribute || attribute == kAXPositionAttribute) {
        // Position and size have separate slots, so a move and a resize in one turn become one
        // frame. A second write of the same attribute replaces the first.
        auto& pending = pending_[e->id];
        if (attribute == kAXSizeAttribute) {
            auto* size = std::get_if<Size>(&value);
            if (!size) return kAXErrorIllegalArgument;
            pending.size = *size;
            // Outlives the flush, because a position-only write in a later turn has to repeat this
            // size.
            lastSizes_[e->id] = *size;
        } else {
            auto* position = std::get_if<Point>(&value);
            if (!position) return kAXErrorIllegalArgument;
            pending.position = *position;
        }
        // The frame is put together at the end of this turn, from everything written meanwhile.
        session_.wake();
        return kAXErrorSuccess;
    }
    if (attribute == kAXMinimizedAttribute || attribute == kAXFullScreenAttribute) {
        auto flag = asBool(value);
        if (!flag) return kAXErrorIllegalArgument;
        // There are commands only for leaving these states, so true is refused. False is queued
        // without looking at whether the window is in that state.
        if (*flag) return kAXErrorAttributeUnsupported;
        if (attribute == kAXMinimizedAttribute)
            session_.unminimize(e->id);
        else
            session_.unfullscreen(e->id);
        return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
}

void MirrorAccessibility::flushWrites() {
    if (pending_.empty()) return;
    // Taken out before the loop, so that a write arriving meanwhile waits for the next flush. The
    // explicit clear is needed because a moved-from map has no guaranteed content.
    auto pending = std::move(pending_);
    pending_.clear();
    const auto& state = session_.state();
    for (const auto& [id, p] : pending) {
        const auto* w = windowOf(id);
        // The window closed between the write and this flush; its write is dropped, though the
        // caller was already told of success.
        if (!w) continue;
        Point position{w->frame.x - state.originX(), w->frame.y - state.originY()};
        Size size{double(w->frame.width), double(w->frame.height)};
        // The size written this turn comes first, then the last one asked for, then the
        // snapshot's. A window asked to become 400 by 300 last turn and moved now is sent as 400
        // by 300, even if the snapshot still says 800 by 600.
        if (auto last = lastSizes_.find(id); last != lastSizes_.end()) size = last->second;
        if (p.position) position = *p.position;
        if (p.size) size = *p.size;
        // The script takes whole pixels: x = 100.5 with the origin at 1920 gives 2020.5, which
        // rounds to 2021. A width of 0.4 rounds to 0 and is raised to 1, so no frame is sent
        // empty.
        const MirrorRect frame{static_cast<int>(std::lround(position.x + state.originX())),
                               static_cast<int>(std::lround(position.y + state.originY())),
                               std::max(1, static_cast<int>(std::lround(size.width))),
                               std::max(1, static_cast<int>(std::lround(size.height)))};
        session_.setFrame(id, frame);
    }
    // Forget windows that are gone, so the table does not grow with every window ever moved.
    if (lastSizes_.size() > 64)
        std::erase_if(lastSizes_, [this](const auto& entry) { return !windowOf(entry.first); });
}

// The point is relative to the primary output, so its origin is added before the lookup. The hit
// may be a dock or the desktop.
AXError MirrorAccessibility::copyElementAtPosition(const AXElement& systemWide, float x, float y,
                                                   AXElement& element) {
    (void)systemWide;
    if (!session_.connected()) return kAXErrorAPIDisabled;
    const auto& state = session_.state();
    const auto* w = state.windowAt(x + state.originX(), y + state.originY());
    if (!w) return kAXErrorNoValue;
    element = MirrorElement::window(w->id);
    return kAXErrorSuccess;
}

// An application element gives back the pid it was made with, even if no window has it any more. A
// window must still be in the snapshot and have a positive pid.
AXError MirrorAccessibility::getPid(const AXElement& element, int32_t& pid) {
    auto* e = dynamic_cast<MirrorElement*>(element.get());
    if (!e) return kAXErrorIllegalArgument;
    switch (e->kind) {
        case MirrorElement::Kind::systemWide:
            return kAXErrorIllegalArgument;
        case MirrorElement::Kind::application:
            pid = e->pid;
            return kAXErrorSuccess;
        case MirrorElement::Kind::window:
            if (const auto* w = windowOf(e->id); w && w->pid > 0) {
                pid = w->pid;
                return kAXErrorSuccess;
            }
            return kAXErrorInvalidUIElement;
    }
    return kAXErrorFailure;
}

bool MirrorAccessibility::isProcessTrusted() {
    return session_.connected();
}

bool MirrorAccessibility::isProcessTrustedWithOptions(bool prompt) {
    (void)prompt;
    return session_.connected();
}

// A connection outranks whatever the callback would say, so the callback is asked only while there
// is none.
WindowControlObstacle MirrorAccessibility::windowControlObstacle() {
    if (session_.connected()) return WindowControlObstacle::none;
    return obstacle_ ? obstacle_() : WindowControlObstacle::noWindowManager;
}

std::optional<ObstacleHolder> MirrorAccessibility::windowControlObstacleHolder() {
    if (session_.connected() || !holder_) return std::nullopt;
    return holder_();
}

}  // namespace kestro
