/*
 * Carries out window commands: it picks the focused window, works out a target frame and writes it
 * in top-left-origin coordinates. perform() checks the permission and routes the command to a
 * layout, a display move or a restore, each of which stops at the first obstacle and returns it as
 * an Outcome. A layout saves the earlier frame in a single record that restore() later uses up.
 * plan() follows the same choices without writing, sharing the screen and display calculations so
 * that its answer matches what perform() would do.
 */
#include "layout/WindowManager.h"

#include <algorithm>
#include <variant>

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

bool write(const AXWindow& window, const AXFrame& frame) {
    return window.apply(frame.position, frame.size);
}

}  // namespace

const char* WindowManager::reason(Outcome outcome) {
    switch (outcome) {
        case Outcome::done:
            return "done";
        case Outcome::noWindowManager:
            return "no window manager";
        case Outcome::noActiveWindow:
            return "no active window";
        case Outcome::windowIgnored:
            return "window ignored";
        case Outcome::noDisplay:
            return "no display";
        case Outcome::nothingToRestore:
            return "nothing to restore";
        case Outcome::onlyOneDisplay:
            return "only one display";
    }
    return "unknown";
}

WindowManager& WindowManager::shared() {
    return Platform::current().shared<WindowManager>();
}

// A missing permission leads to a request, but the command at hand still fails. The state is asked
// for again at the next command, so a permission granted meanwhile takes effect then.
bool WindowManager::permissionGate() {
    auto& ax = Platform::current().accessibility();
    if (AXPermission::isGranted()) return true;
    ax.isProcessTrustedWithOptions(true);
    return false;
}

// An application without a readable bundle identifier counts as not ignored. The comparison is
// exact, including case.
bool WindowManager::isIgnored(const AXWindow& window) {
    auto bundleID = window.bundleIdentifier();
    if (!bundleID) return false;
    const auto& ignored = AppSettings::shared().ignoredBundleIDs();
    return std::find(ignored.begin(), ignored.end(), *bundleID) != ignored.end();
}

WindowManager::Outcome WindowManager::perform(const WindowAction& action,
                                              std::optional<Screen> screen) {
    if (!permissionGate()) return Outcome::noWindowManager;
    switch (action.kind()) {
        case WindowAction::Kind::layout:
            // The dereference relies on the kind: layoutAction() has a value for this kind alone.
            // The screen argument is used only here, as the other commands work out their own
            // target.
            return apply(*action.layoutAction(), std::move(screen));
        case WindowAction::Kind::nextDisplay:
            return moveToDisplay(true);
        case WindowAction::Kind::previousDisplay:
            return moveToDisplay(false);
        case WindowAction::Kind::restore:
            return restore();
    }
    return Outcome::done;
}

// Tries the screen holding the window's centre, then the one under the pointer, then the main
// screen. The centre decides for a window that spans two displays. None comes back only when all
// three fail.
std::optional<Screen> WindowManager::layoutScreen(const AXWindow& window) {
    auto& screens = Platform::current().screens();
    std::optional<Screen> screen;
    if (auto frame = window.frameInAppKit()) screen = Geometry::screen(center(*frame));
    if (!screen) screen = Geometry::screen(screens.mouseLocation());
    if (!screen) screen = screens.mainScreen();
    return screen;
}

WindowManager::Outcome WindowManager::apply(LayoutAction action, std::optional<Screen> screen) {
    // Repeated here so that a direct call to apply() is held to the same condition as one through
    // perform().
    if (!permissionGate()) return Outcome::noWindowManager;
    auto window = AXWindow::focused();
    if (!window) return Outcome::noActiveWindow;
    if (isIgnored(*window)) return Outcome::windowIgnored;

    // A screen given by the caller wins over the one the window is on.
    if (!screen) screen = layoutScreen(*window);
    if (!screen) return Outcome::noDisplay;

    // Keyed by application: the first layout of any of its windows keeps the frame to go back to.
    const int32_t pid = window->pid().value_or(0);
    // Must run before the state change and the write, or the saved frame would already be altered.
    // Left half followed by right half in one application keeps the frame from before the left
    // half. A layout in another application replaces the record, unless its frame cannot be read,
    // in which case the old one stays.
    if (!restoreRecord_ || restoreRecord_->pid != pid)
        if (auto frame = window->frameInAX()) restoreRecord_ = RestoreRecord{pid, *frame};

    // A window in its normal state is written at once, so the outcome tells whether it took the
    // frame.
    if (!window->prepareForResize())
        return write(*window, Geometry::axFrame(action, *screen)) ? Outcome::done
                                                                  : Outcome::noActiveWindow;
    // Captures the display's id and a copy of the window, not `this` or the screen, so the
    // callback depends neither on the manager nor on an outdated frame.
    Platform::current().mainQueue().asyncAfter(
        kDelayAfterStateChange, [action, id = screen->id, window = *window] {
            // The displays may have changed meanwhile: use them as they are now.
            auto list = Platform::current().screens().screens();
            auto now =
                std::find_if(list.begin(), list.end(), [&](const Screen& s) { return s.id == id; });
            // A display unplugged during the delay leaves the window where it is.
            if (now == list.end()) return;
            write(window, Geometry::axFrame(action, *now));
        });
    // Here done means that the write is scheduled; its result is not known yet.
    return Outcome::done;
}

WindowManager::Outcome WindowManager::restore() {
    auto window = AXWindow::focused();
    if (!window) return Outcome::noActiveWindow;
    if (isIgnored(*window)) return Outcome::windowIgnored;
    if (!restoreRecord_ || restoreRecord_->pid != window->pid().value_or(0))
        return Outcome::nothingToRestore;
    // The record was taken with frameInAX(), so it goes back as it is, without flipping or
    // rounding.
    const bool written =
        window->apply(restoreRecord_->original.origin, restoreRecord_->original.size);
    // Cleared whether or not the writes were accepted. A second restore therefore reports nothing
    // to restore, and the next layout records a new frame.
    restoreRecord_.reset();
    return written ? Outcome::done : Outcome::noActiveWindow;
}

// Computes the move without touching the window, which lets both moveToDisplay() and plan() use
// it. The variant holds either the frame to write or the reason there is none.
std::variant<WindowManager::Outcome, AXFrame> WindowManager::displayMove(const AXWindow& window,
                                                                         bool forward) {
    const auto screens = Platform::current().screens().screens();
    const std::size_t n = screens.size();
    if (n < 2) return Outcome::onlyOneDisplay;
    auto f = window.frameInAppKit();
    if (!f) return Outcome::noActiveWindow;
    auto i = Geometry::screenIndex(center(*f), screens);
    if (!i) return Outcome::noDisplay;
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from going below
    // zero: with three displays, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    const std::size_t j = forward ? (*i + 1) % n : (*i + n - 1) % n;

    // Same place and size as fractions of the visible area; no clamping to the new display.
    const Rect& S = screens[*i].visibleFrame;
    const Rect& D = screens[j].visibleFrame;
    // These sizes are divisors below, so an empty visible area has to stop here.
    if (S.width() <= 0 || S.height() <= 0) return Outcome::noDisplay;
    // For a source 1000 wide at x = 0 and a target 2000 wide at x = 1000, a window at x = 250 with
    // width 500 has rx = 0.25 and sw = 0.5. It lands at x = 1500 with width 1000.
    const double rx = (f->minX() - S.minX()) / S.width();
    const double ry = (f->minY() - S.minY()) / S.height();
    const double sw = f->width() / S.width();
    const double sh = f->height() / S.height();
    const Rect moved(D.minX() + D.width() * rx, D.minY() + D.height() * ry, D.width() * sw,
                     D.height() * sh);

    const double P = Geometry::primaryHeight();
    using Geometry::rounded;
    // The same mirroring and rounding as Geometry::axFrame(), applied after scaling so that
    // rounding errors are not multiplied.
    return AXFrame{{rounded(moved.minX()), rounded(P - moved.maxY())},
                   {rounded(moved.width()), rounded(moved.height())}};
}

WindowManager::Outcome WindowManager::moveToDisplay(bool forward) {
    auto window = AXWindow::focused();
    if (!window) return Outcome::noActiveWindow;
    if (isIgnored(*window)) return Outcome::windowIgnored;
    const auto target = displayMove(*window, forward);
    if (const auto* outcome = std::get_if<Outcome>(&target)) return *outcome;
    return write(*window, std::get<AXFrame>(target)) ? Outcome::done : Outcome::noActiveWindow;
}

// Asks isGranted() rather than permissionGate(), so planning does not trigger a permission
// request. It also leaves the restore record and the window's state alone.
std::optional<WindowManager::Plan> WindowManager::plan(const WindowAction& action) const {
    if (!AXPermission::isGranted()) return std::nullopt;
    auto window = AXWindow::focused();
    if (!window || isIgnored(*window)) return std::nullopt;
    switch (action.kind()) {
        case WindowAction::Kind::layout: {
            // A window that must first leave its state is laid out later, by perform() alone.
            if (window->isMinimizedOrFullScreen()) return std::nullopt;
            // No caller's screen is considered here, so the plan matches a perform() call made
            // without one.
            const auto screen = layoutScreen(*window);
            if (!screen) return std::nullopt;
            return Plan{*window, Geometry::axFrame(*action.layoutAction(), *screen)};
        }
        case WindowAction::Kind::nextDisplay:
        case WindowAction::Kind::previousDisplay: {
            const auto target =
                displayMove(*window, action.kind() == WindowAction::Kind::nextDisplay);
            if (const auto* frame = std::get_if<AXFrame>(&target)) return Plan{*window, *frame};
            return std::nullopt;
        }
        case WindowAction::Kind::restore:
            if (!restoreRecord_ || restoreRecord_->pid != window->pid().value_or(0))
                return std::nullopt;
            // Reads the record without clearing it, so a restore can still follow the plan.
            return Plan{*window, {restoreRecord_->original.origin, restoreRecord_->original.size}};
    }
    return std::nullopt;
}

}  // namespace kestro
