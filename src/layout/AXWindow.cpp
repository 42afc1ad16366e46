/*
 * Finds the window a command should act on, then reads and writes its frame through the platform's
 * accessibility interface. A lookup starts from the system-wide element or from a process id,
 * walks to a window element and wraps it. The members read attributes through small helpers that
 * turn errors and unexpected value types into none, null or false. Frames travel in
 * top-left-origin coordinates and are flipped only for callers that want the app's space. Frame
 * writes share one counter held by the platform, which decides whether a delayed position write is
 * still current.
 */
#include "layout/AXWindow.h"

#include <variant>
#include <vector>

#include "layout/FrontmostTracker.h"
#include "layout/Geometry.h"
#include "platform/Platform.h"

namespace kestro {

namespace {

// Re-writing the position after the size lands is what makes a window that just changed state
// end up exactly where asked.
constexpr double kPositionRewriteDelay = 0.06;
// At most the hit element and seven ancestors are searched for the window.
constexpr int kMaxHitDepth = 8;

Accessibility& ax() {
    return Platform::current().accessibility();
}

// The error code is dropped, so a caller cannot tell an unsupported attribute from a window that
// has closed.
std::optional<AXValue> read(const AXElement& element, const char* attribute) {
    AXValue value;
    if (ax().copyAttributeValue(element, attribute, value) != kAXErrorSuccess) return std::nullopt;
    return value;
}

// Null covers both a failed read and a value that is not an element, so one test is enough for the
// caller.
AXElement readElement(const AXElement& element, const char* attribute) {
    auto value = read(element, attribute);
    if (!value) return nullptr;
    if (auto* e = std::get_if<AXElement>(&*value)) return *e;
    return nullptr;
}

// Flags come as a boolean or as a number, non-zero meaning true.
bool readFlag(const AXElement& element, const char* attribute) {
    auto value = read(element, attribute);
    if (!value) return false;
    if (auto* b = std::get_if<bool>(&*value)) return *b;
    if (auto* d = std::get_if<double>(&*value)) return *d != 0;
    return false;
}

int32_t ownPid() {
    return Platform::current().process().processIdentifier();
}

}  // namespace

uint64_t AXWindow::generation() {
    return Platform::current().shared<Generation>().value;
}

// Falls through to frontmostWindow() when there is no focused application or window, when the pid
// cannot be read, or when the pid is this program's own. Without that last test a command given
// from the settings window would move the settings window.
std::optional<AXWindow> AXWindow::focused() {
    AXElement app = readElement(ax().createSystemWide(), kAXFocusedApplicationAttribute);
    if (app) {
        AXElement window = readElement(app, kAXFocusedWindowAttribute);
        int32_t pid = 0;
        if (window && ax().getPid(window, pid) == kAXErrorSuccess && pid != ownPid())
            return AXWindow(window);
    }
    return frontmostWindow();
}

std::optional<AXWindow> AXWindow::frontmostWindow() {
    const auto pid = FrontmostTracker::shared().targetPID();
    if (!pid) return std::nullopt;

    auto value = read(ax().createApplication(*pid), kAXWindowsAttribute);
    if (!value) return std::nullopt;
    auto* windows = std::get_if<std::vector<AXElement>>(&*value);
    if (!windows || windows->empty()) return std::nullopt;
    // The main window wins wherever it stands in the list. The first entry is used only when no
    // window reports the flag, and null entries are skipped before being read.
    for (const auto& w : *windows)
        if (w && readFlag(w, kAXMainAttribute)) return AXWindow(w);
    if (!windows->front()) return std::nullopt;
    return AXWindow(windows->front());
}

std::optional<AXWindow> AXWindow::windowAtCursor(Point point) {
    // The hit test takes top-left-origin coordinates: with a primary screen 1080 high, a point at
    // y 100 in the app's space is asked for at y 980.
    const Point p = Geometry::toAX(point);
    AXElement element;
    if (ax().copyElementAtPosition(ax().createSystemWide(), static_cast<float>(p.x),
                                   static_cast<float>(p.y), element) != kAXErrorSuccess)
        return std::nullopt;
    // The hit is often a control inside the window, so the loop climbs through the parents: for a
    // button in a group in a window, the third pass finds the role. A missing parent makes the
    // element null and ends the loop early.
    for (int depth = 0; depth < kMaxHitDepth && element; ++depth) {
        auto role = read(element, kAXRoleAttribute);
        if (role) {
            auto* s = std::get_if<std::string>(&*role);
            if (s && *s == kAXWindowRole) return AXWindow(element);
        }
        element = readElement(element, kAXParentAttribute);
    }
    return std::nullopt;
}

std::optional<int32_t> AXWindow::pid() const {
    int32_t pid = 0;
    if (ax().getPid(element_, pid) != kAXErrorSuccess) return std::nullopt;
    return pid;
}

std::optional<std::string> AXWindow::bundleIdentifier() const {
    // A pid that cannot be read is passed as 0 instead of ending the lookup, since the element is
    // handed over as well.
    auto app = Platform::current().workspace().applicationOfWindow(element_, pid().value_or(0));
    if (!app) return std::nullopt;
    return app->bundleIdentifier;
}

std::optional<Rect> AXWindow::frameInAX() const {
    auto position = read(element_, kAXPositionAttribute);
    if (!position) return std::nullopt;
    auto size = read(element_, kAXSizeAttribute);
    if (!size) return std::nullopt;
    // Both values must hold the expected type, so a position is not returned without its size.
    auto* p = std::get_if<Point>(&*position);
    auto* s = std::get_if<Size>(&*size);
    if (!p || !s) return std::nullopt;
    return Rect(*p, *s);
}

std::optional<Rect> AXWindow::frameInAppKit() const {
    auto frame = frameInAX();
    if (!frame) return std::nullopt;
    return Geometry::flip(*frame);
}

// True means that a flag was read as set and a write to clear it was issued. Both flags are
// visited, without stopping at the first one that is set.
bool AXWindow::prepareForResize() const {
    bool changed = false;
    for (const char* attribute : {kAXMinimizedAttribute, kAXFullScreenAttribute}) {
        if (readFlag(element_, attribute)) {
            ax().setAttributeValue(element_, attribute, false);
            changed = true;
        }
    }
    return changed;
}

bool AXWindow::isMinimizedOrFullScreen() const {
    return readFlag(element_, kAXMinimizedAttribute) || readFlag(element_, kAXFullScreenAttribute);
}

bool AXWindow::apply(Point axPosition, Size axSize) const {
    auto& counter = Platform::current().shared<Generation>();
    // The token is this write's number. If one call gets 5 and another gets 6 within the delay,
    // the first callback finds 6, not 5, and leaves the newer position alone.
    const uint64_t token = ++counter.value;
    const bool sized =
        ax().setAttributeValue(element_, kAXSizeAttribute, axSize) == kAXErrorSuccess;
    const bool placed =
        ax().setAttributeValue(element_, kAXPositionAttribute, axPosition) == kAXErrorSuccess;
    // The callback holds its own copy of the element rather than `this`, because the AXWindow may
    // be a temporary that is gone when the delay ends.
    Platform::current().mainQueue().asyncAfter(
        kPositionRewriteDelay, [element = element_, axPosition, token] {
            if (Platform::current().shared<Generation>().value != token) return;
            ax().setAttributeValue(element, kAXPositionAttribute, axPosition);
        });
    // One accepted write counts as success, so a window of fixed size that refuses the size but
    // moves is still reported as handled.
    return sized || placed;
}

}  // namespace kestro
