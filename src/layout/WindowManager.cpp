#include "layout/WindowManager.h"

#include <algorithm>

#include "layout/AXPermission.h"
#include "layout/AXWindow.h"
#include "layout/Geometry.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"

namespace kestro {

namespace {

// A window that leaves the minimised or full-screen state is still animating; laying it out
// before that ends is undone by the application.
constexpr double kDelayAfterStateChange = 0.25;

Point center(const Rect& r) {
    return {r.midX(), r.midY()};
}

void write(const AXWindow& window, const AXFrame& frame) {
    window.apply(frame.position, frame.size);
}

}  // namespace

WindowManager& WindowManager::shared() {
    return Platform::current().shared<WindowManager>();
}

bool WindowManager::permissionGate() {
    auto& ax = Platform::current().accessibility();
    if (AXPermission::isGranted()) return true;
    ax.isProcessTrustedWithOptions(true);
    return false;
}

bool WindowManager::isIgnored(const AXWindow& window) {
    auto bundleID = window.bundleIdentifier();
    if (!bundleID) return false;
    const auto& ignored = AppSettings::shared().ignoredBundleIDs();
    return std::find(ignored.begin(), ignored.end(), *bundleID) != ignored.end();
}

void WindowManager::perform(const WindowAction& action, std::optional<Screen> screen) {
    if (!permissionGate()) return;
    switch (action.kind()) {
        case WindowAction::Kind::layout:
            apply(*action.layoutAction(), std::move(screen));
            break;
        case WindowAction::Kind::nextDisplay:
            moveToDisplay(true);
            break;
        case WindowAction::Kind::previousDisplay:
            moveToDisplay(false);
            break;
        case WindowAction::Kind::restore:
            restore();
            break;
    }
}

void WindowManager::apply(LayoutAction action, std::optional<Screen> screen) {
    if (!permissionGate()) return;
    auto window = AXWindow::focused();
    if (!window || isIgnored(*window)) return;

    auto& screens = Platform::current().screens();
    if (!screen)
        if (auto frame = window->frameInAppKit()) screen = Geometry::screen(center(*frame));
    if (!screen) screen = Geometry::screen(screens.mouseLocation());
    if (!screen) screen = screens.mainScreen();
    if (!screen) return;

    // Keyed by application: the first layout of any of its windows keeps the frame to go back to.
    const int32_t pid = window->pid().value_or(0);
    if (!restoreRecord_ || restoreRecord_->pid != pid)
        if (auto frame = window->frameInAX()) restoreRecord_ = RestoreRecord{pid, *frame};

    if (!window->prepareForResize()) {
        write(*window, Geometry::axFrame(action, *screen));
        return;
    }
    Platform::current().mainQueue().asyncAfter(
        kDelayAfterStateChange, [action, id = screen->id, window = *window] {
            // The displays may have changed meanwhile: use them as they are now.
            auto list = Platform::current().screens().screens();
            auto now =
                std::find_if(list.begin(), list.end(), [&](const Screen& s) { return s.id == id; });
            if (now == list.end()) return;
            write(window, Geometry::axFrame(action, *now));
        });
}

void WindowManager::restore() {
    auto window = AXWindow::focused();
    if (!window || isIgnored(*window) || !restoreRecord_) return;
    if (restoreRecord_->pid != window->pid().value_or(0)) return;
    window->apply(restoreRecord_->original.origin, restoreRecord_->original.size);
    restoreRecord_.reset();
}

void WindowManager::moveToDisplay(bool forward) {
    auto window = AXWindow::focused();
    if (!window || isIgnored(*window)) return;
    const auto screens = Platform::current().screens().screens();
    const std::size_t n = screens.size();
    if (n < 2) return;
    auto f = window->frameInAppKit();
    if (!f) return;
    auto i = Geometry::screenIndex(center(*f), screens);
    if (!i) return;
    const std::size_t j = forward ? (*i + 1) % n : (*i + n - 1) % n;

    // Same place and size as fractions of the visible area; no clamping to the new display.
    const Rect& S = screens[*i].visibleFrame;
    const Rect& D = screens[j].visibleFrame;
    if (S.width() <= 0 || S.height() <= 0) return;
    const double rx = (f->minX() - S.minX()) / S.width();
    const double ry = (f->minY() - S.minY()) / S.height();
    const double sw = f->width() / S.width();
    const double sh = f->height() / S.height();
    const Rect moved(D.minX() + D.width() * rx, D.minY() + D.height() * ry, D.width() * sw,
                     D.height() * sh);

    const double P = Geometry::primaryHeight();
    using Geometry::rounded;
    window->apply({rounded(moved.minX()), rounded(P - moved.maxY())},
                  {rounded(moved.width()), rounded(moved.height())});
}

}  // namespace kestro
