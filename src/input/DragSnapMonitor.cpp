/*
 * Turns a stream of mouse events into window snapping. A press decides whether the gesture counts
 * as a title-bar drag, each drag event then recomputes the target under the pointer, and the
 * release applies the last target held. That state lives in the tracking flag and the pending
 * action and screen, which are set and cleared together. Both monitors feed the same handler, so
 * it sees events from either source alike.
 */
#include "input/DragSnapMonitor.h"

#include "input/PreviewWindow.h"
#include "layout/AXPermission.h"
#include "layout/AXWindow.h"
#include "layout/Geometry.h"
#include "layout/WindowManager.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"

namespace kestro {

DragSnapMonitor& DragSnapMonitor::shared() {
    return Platform::current().shared<DragSnapMonitor>();
}

void DragSnapMonitor::start() {
    // If neither monitor could be installed the list stays empty, so a later call tries again.
    if (!monitors_.empty()) return;
    EventMonitors& eventMonitors = Platform::current().eventMonitors();
    std::weak_ptr<char> alive = alive_;
    if (auto token = eventMonitors.addGlobalMonitor(kEventMask, [this, alive](const MouseEvent& e) {
            if (alive.lock()) handle(e);
        }))
        monitors_.push_back(*token);
    if (auto token = eventMonitors.addLocalMonitor(kEventMask, [this, alive](const MouseEvent& e) {
            if (alive.lock()) handle(e);
            // Handing the event back lets it carry on unchanged.
            return e;
        }))
        monitors_.push_back(*token);
}

void DragSnapMonitor::handle(const MouseEvent& event) {
    // While drag-to-snap is off or windows may not be moved, nothing changes, not even on release.
    if (!AppSettings::shared().dragSnapEnabled()) return;
    if (!AXPermission::isGranted()) return;

    switch (event.type) {
        case MouseEventType::leftMouseDown:
            // Decided once per press: later drag events rely on this flag and do not look the
            // window up again.
            tracking_ = isWindowTitleBar(Platform::current().screens().mouseLocation());
            clearPending();
            PreviewWindow::shared().hide();
            return;
        case MouseEventType::leftMouseDragged: {
            if (!tracking_) return;
            const auto target = snapTarget(Platform::current().screens().mouseLocation());
            if (!target) {
                // Only the first drag event outside the zones has something to clear; later ones
                // stop here.
                if (!pendingAction_ && !pendingScreen_) return;
                clearPending();
                PreviewWindow::shared().hide();
                return;
            }
            // Same action on the same screen: the preview already matches, so it is not shown
            // again for every small movement.
            if (pendingAction_ == target->action && pendingScreen_ &&
                pendingScreen_->id == target->screen.id)
                return;
            pendingAction_ = target->action;
            pendingScreen_ = target->screen;
            if (AppSettings::shared().showPreview())
                PreviewWindow::shared().show(Geometry::rect(target->action, target->screen));
            else
                PreviewWindow::shared().hide();
            return;
        }
        case MouseEventType::leftMouseUp:
            if (tracking_ && pendingAction_ && pendingScreen_) {
                // Copies, so the arguments do not depend on the pending members while the window
                // manager works.
                const LayoutAction action = *pendingAction_;
                const Screen screen = *pendingScreen_;
                PreviewWindow::shared().hide();
                WindowManager::shared().apply(action, screen);
            }
            tracking_ = false;
            clearPending();
            PreviewWindow::shared().hide();
            return;
        case MouseEventType::other:
            return;
    }
}

std::optional<DragSnapMonitor::Target> DragSnapMonitor::snapTarget(Point at) const {
    const auto screen = Geometry::screen(at);
    if (!screen) return std::nullopt;
    const Rect& f = screen->frame;
    // Distances to each edge, with y growing upwards, so the top edge is at maxY.
    const double left = at.x - f.minX();
    const double right = f.maxX() - at.x;
    const double top = f.maxY() - at.y;
    const double bottom = at.y - f.minY();

    std::optional<LayoutAction> action;
    // Corners are tested before edges, since the strips run into them. On a 1920 by 1080 frame at
    // the origin, (3, 1050) has left 3 and top 30 and gives topLeft, while (3, 500) gives
    // leftHalf.
    if (left <= kCornerSize && top <= kCornerSize)
        action = LayoutAction::topLeft;
    else if (right <= kCornerSize && top <= kCornerSize)
        action = LayoutAction::topRight;
    else if (left <= kCornerSize && bottom <= kCornerSize)
        action = LayoutAction::bottomLeft;
    else if (right <= kCornerSize && bottom <= kCornerSize)
        action = LayoutAction::bottomRight;
    else if (left <= kEdgeSize)
        action = LayoutAction::leftHalf;
    else if (right <= kEdgeSize)
        action = LayoutAction::rightHalf;
    else if (top <= kEdgeSize)
        action = LayoutAction::maximize;
    else if (bottom <= kEdgeSize)
        action = LayoutAction::bottomHalf;
    if (!action) return std::nullopt;
    return Target{*action, *screen};
}

bool DragSnapMonitor::isWindowTitleBar(Point at) const {
    const auto window = AXWindow::windowAtCursor(at);
    if (!window) return false;
    // A window without an identifier cannot match the ignore list and goes on to the band test.
    if (const auto bundleID = window->bundleIdentifier()) {
        for (const auto& ignored : AppSettings::shared().ignoredBundleIDs())
            if (ignored == *bundleID) return false;
    }
    const auto frame = window->frameInAX();
    if (!frame) return false;
    // Here y grows downwards from the window's top edge at minY. With that edge at 100, y from 96
    // to 140 counts as title bar.
    const Point q = Geometry::toAX(at);
    return q.x >= frame->minX() - kBandSides && q.x <= frame->maxX() + kBandSides &&
           q.y >= frame->minY() - kBandAbove && q.y - frame->minY() <= kBandBelow;
}

void DragSnapMonitor::clearPending() {
    pendingAction_.reset();
    pendingScreen_.reset();
}

}  // namespace kestro
