/*
 * Answers accessibility reads, writes and hit tests from a tree of applications, windows and
 * nested elements held in memory. Test-side calls build and change the tree, while the interface
 * calls look at the same elements through opaque handles. Applications are found by pid in apps_,
 * and stacking_ separately orders the open windows for hit testing. Injected failures are checked
 * before the element's state is touched, and write attempts on simulated elements are recorded
 * with the clock's time and their result.
 */
#include "platform/sim/SimAccessibility.h"

#include <algorithm>

#include "platform/sim/SimMainQueue.h"

namespace kestro {

namespace {

// Gives null for an empty handle or one of another kind, which callers report as
// kAXErrorIllegalArgument.
SimElement* asSim(const AXElement& element) {
    return dynamic_cast<SimElement*>(element.get());
}

// Left and top edges are inside, right and bottom edges are not: a frame spanning x 0 to 100
// contains 0 but not 100, so windows side by side never both claim the shared edge.
bool contains(const Rect& r, double x, double y) {
    return x >= r.minX() && x < r.maxX() && y >= r.minY() && y < r.maxY();
}

}  // namespace

SimAccessibility::SimAccessibility(const SimMainQueue& clock)
    : clock_(clock), systemWide_(std::make_shared<SimElement>()) {
    systemWide_->role = "AXSystemWide";
}

SimElementPtr SimAccessibility::addApp(int32_t pid) {
    // A reference into the map: for a new pid the lookup inserts a null entry, and the assignment
    // below fills it in place.
    auto& app = apps_[pid];
    if (!app) {
        app = std::make_shared<SimElement>();
        app->pid = pid;
        app->role = kAXApplicationRole;
    }
    return app;
}

SimElementPtr SimAccessibility::app(int32_t pid) const {
    // Uses find rather than operator[], so asking for an unknown pid adds no entry.
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : it->second;
}

SimElementPtr SimAccessibility::addWindow(int32_t pid, Rect axFrame) {
    auto owner = addApp(pid);
    auto window = std::make_shared<SimElement>();
    window->pid = pid;
    window->role = kAXWindowRole;
    // The link up is weak and the link down is strong, so application and window do not keep each
    // other alive in a cycle.
    window->parent = owner;
    window->frame = axFrame;
    owner->windows.push_back(window);
    stacking_.push_back(window);
    return window;
}

SimElementPtr SimAccessibility::addChild(const SimElementPtr& parent, std::string role) {
    auto child = std::make_shared<SimElement>();
    // Takes over the parent's pid so that getPid names the owning process. Children do not enter
    // stacking_, so a hit test finds their window unless an override is set.
    child->pid = parent->pid;
    child->role = std::move(role);
    child->parent = parent;
    parent->children.push_back(child);
    return child;
}

void SimAccessibility::focus(const SimElementPtr& window) {
    auto owner = addApp(window->pid);
    owner->focusedWindow = window;
    focusedApp_ = window->pid;
    raise(window);
}

void SimAccessibility::setFocusedApp(std::optional<int32_t> pid) {
    focusedApp_ = pid;
}

void SimAccessibility::raise(const SimElementPtr& window) {
    // Removing first keeps each window in the list once; a window that was not listed is simply
    // added on top.
    std::erase(stacking_, window);
    stacking_.push_back(window);
}

void SimAccessibility::close(const SimElementPtr& window) {
    // Handles held elsewhere keep the element alive, so the flag is what makes them answer as
    // invalid.
    window->closed = true;
    std::erase(stacking_, window);
    if (auto owner = app(window->pid)) {
        std::erase(owner->windows, window);
        if (owner->focusedWindow == window) owner->focusedWindow = nullptr;
    }
}

void SimAccessibility::quit(int32_t pid) {
    auto owner = app(pid);
    if (!owner) return;
    // Walks a copy, because close() erases from owner->windows, which would otherwise invalidate
    // both the loop and the reference passed to it.
    for (auto windows = owner->windows; auto& w : windows) close(w);
    // Old handles stay invalid even if the pid is added again, since addApp then makes a new
    // element.
    owner->closed = true;
    apps_.erase(pid);
    if (focusedApp_ == pid) focusedApp_.reset();
}

void SimAccessibility::failRead(const SimElementPtr& element, const std::string& attribute,
                                AXError error) {
    element->readFailures[attribute] = error;
}

void SimAccessibility::failWrite(const SimElementPtr& element, const std::string& attribute,
                                 AXError error) {
    element->writeFailures[attribute] = error;
}

void SimAccessibility::failGetPid(const SimElementPtr& element, AXError error) {
    // Shares the map with attribute reads; getPid looks under this key.
    element->readFailures["pid"] = error;
}

void SimAccessibility::overrideRead(const SimElementPtr& element, const std::string& attribute,
                                    AXValue value) {
    element->readOverrides[attribute] = std::move(value);
}

std::vector<SimAccessibility::Write> SimAccessibility::writesOf(
    const std::string& attribute, const SimElementPtr& element) const {
    std::vector<Write> out;
    // Keeps the order in which the writes were made; failed ones are left out, and a null element
    // matches every element.
    for (const auto& w : writes_)
        if (w.attribute == attribute && w.result == kAXErrorSuccess &&
            (!element || w.element == element))
            out.push_back(w);
    return out;
}

AXElement SimAccessibility::createApplication(int32_t pid) {
    if (auto existing = app(pid)) return existing;
    // Like the real service, an element can be made for any process; it just cannot answer.
    auto orphan = std::make_shared<SimElement>();
    // The orphan is not entered in apps_, so a later addApp for this pid makes a separate element
    // and this handle stays closed.
    orphan->pid = pid;
    orphan->role = kAXApplicationRole;
    orphan->closed = true;
    return orphan;
}

AXError SimAccessibility::copyAttributeValue(const AXElement& element, const std::string& attribute,
                                             AXValue& value) {
    auto* e = asSim(element);
    if (!e) return kAXErrorIllegalArgument;
    if (apiDisabled_) return kAXErrorAPIDisabled;
    if (e->closed) return kAXErrorInvalidUIElement;
    // A set failure wins over an override for the same attribute, and both win over the element's
    // state. On an error, value is left as it was.
    if (auto it = e->readFailures.find(attribute); it != e->readFailures.end()) return it->second;
    if (auto it = e->readOverrides.find(attribute); it != e->readOverrides.end()) {
        value = it->second;
        return kAXErrorSuccess;
    }
    return read(*e, attribute, value);
}

AXError SimAccessibility::read(const SimElement& e, const std::string& attribute,
                               AXValue& value) const {
    // Comes before the branches by kind, so every open element can tell its role.
    if (attribute == kAXRoleAttribute) {
        value = e.role;
        return kAXErrorSuccess;
    }
    if (&e == systemWide_.get()) {
        if (attribute != kAXFocusedApplicationAttribute) return kAXErrorAttributeUnsupported;
        // setFocusedApp accepts any pid, so the focused one may have no application here; that
        // reads as no value.
        auto focused = focusedApp_ ? app(*focusedApp_) : nullptr;
        if (!focused) return kAXErrorNoValue;
        value = AXElement(focused);
        return kAXErrorSuccess;
    }
    if (attribute == kAXParentAttribute) {
        auto p = e.parent.lock();
        if (!p) return kAXErrorNoValue;
        value = AXElement(p);
        return kAXErrorSuccess;
    }
    if (e.role == kAXApplicationRole) {
        if (attribute == kAXFocusedWindowAttribute) {
            if (!e.focusedWindow) return kAXErrorNoValue;
            value = AXElement(e.focusedWindow);
            return kAXErrorSuccess;
        }
        if (attribute == kAXWindowsAttribute) {
            // Copies the handles into their base type, in list order; an application without
            // windows gives an empty list and success.
            value = std::vector<AXElement>(e.windows.begin(), e.windows.end());
            return kAXErrorSuccess;
        }
        return kAXErrorAttributeUnsupported;
    }
    // Nested elements get no further than this: they answer only role and parent.
    if (e.role != kAXWindowRole) return kAXErrorAttributeUnsupported;
    if (attribute == kAXPositionAttribute)
        value = e.frame.origin;
    else if (attribute == kAXSizeAttribute)
        value = e.frame.size;
    else if (attribute == kAXMinimizedAttribute)
        value = e.minimized;
    else if (attribute == kAXFullScreenAttribute)
        value = e.fullScreen;
    else if (attribute == kAXMainAttribute)
        value = e.main;
    else
        return kAXErrorAttributeUnsupported;
    return kAXErrorSuccess;
}

AXError SimAccessibility::setAttributeValue(const AXElement& element, const std::string& attribute,
                                            const AXValue& value) {
    auto* e = asSim(element);
    if (!e) return kAXErrorIllegalArgument;
    // The result for the cases that skip the block below; a disabled API takes precedence over a
    // closed element.
    AXError result = apiDisabled_ ? kAXErrorAPIDisabled : kAXErrorInvalidUIElement;
    if (!apiDisabled_ && !e->closed) {
        auto it = e->writeFailures.find(attribute);
        result = it != e->writeFailures.end() ? it->second : write(*e, attribute, value);
    }
    // The static cast is sound because asSim has already proved the type. The record shares
    // ownership, so the element outlives its closing there.
    auto shared = std::static_pointer_cast<SimElement>(element);
    // Failed attempts are recorded too, with their error; only a handle of another kind leaves no
    // record.
    writes_.push_back({shared, attribute, value, clock_.now(), result});
    return result;
}

AXError SimAccessibility::write(SimElement& e, const std::string& attribute, const AXValue& value) {
    if (e.role != kAXWindowRole) return kAXErrorAttributeUnsupported;
    if (attribute == kAXPositionAttribute) {
        auto* p = std::get_if<Point>(&value);
        if (!p) return kAXErrorIllegalArgument;
        e.frame.origin = *p;
        return kAXErrorSuccess;
    }
    if (attribute == kAXSizeAttribute) {
        auto* s = std::get_if<Size>(&value);
        if (!s) return kAXErrorIllegalArgument;
        e.frame.size = *s;
        return kAXErrorSuccess;
    }
    // Only these two states can be written; kAXMainAttribute can be read but is refused here as
    // unsupported.
    bool* flag = attribute == kAXMinimizedAttribute    ? &e.minimized
                 : attribute == kAXFullScreenAttribute ? &e.fullScreen
                                                       : nullptr;
    if (!flag) return kAXErrorAttributeUnsupported;
    // A flag may also come as a number: 0.0 clears it, 1.0 or any other non-zero value sets it.
    if (auto* b = std::get_if<bool>(&value))
        *flag = *b;
    else if (auto* d = std::get_if<double>(&value))
        *flag = *d != 0;
    else
        return kAXErrorIllegalArgument;
    return kAXErrorSuccess;
}

AXError SimAccessibility::copyElementAtPosition(const AXElement& systemWide, float x, float y,
                                                AXElement& element) {
    if (systemWide.get() != systemWide_.get()) return kAXErrorIllegalArgument;
    if (apiDisabled_) return kAXErrorAPIDisabled;
    // The forced error is tested before the override, so it wins when both are set.
    if (hitError_ != kAXErrorSuccess) return hitError_;
    if (hitOverride_) {
        element = hitOverride_;
        return kAXErrorSuccess;
    }
    // Runs from the end of stacking_, which is the top. Where two windows overlap, the one added
    // or raised last is found; minimized ones are passed over.
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        const auto& w = *it;
        if (!w->minimized && contains(w->frame, x, y)) {
            element = w;
            return kAXErrorSuccess;
        }
    }
    return kAXErrorNoValue;
}

AXError SimAccessibility::getPid(const AXElement& element, int32_t& pid) {
    auto* e = asSim(element);
    // The system-wide element belongs to no process. A disabled API is not consulted here, so the
    // pid can still be read.
    if (!e || e == systemWide_.get()) return kAXErrorIllegalArgument;
    if (e->closed) return kAXErrorInvalidUIElement;
    if (auto it = e->readFailures.find("pid"); it != e->readFailures.end()) return it->second;
    pid = e->pid;
    return kAXErrorSuccess;
}

bool SimAccessibility::isProcessTrustedWithOptions(bool prompt) {
    // Counts each request to prompt, even when trust is already granted.
    if (prompt) ++prompts_;
    return trusted_;
}

}  // namespace kestro
