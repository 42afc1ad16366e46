/*
 * Drives one overlay panel that PreviewView paints, moving it on show() and making it transparent
 * and ordered out on hide(); without a panel neither touches the screen.
 */
#include "input/PreviewWindow.h"

#include "platform/Platform.h"

namespace kestro {

PreviewWindow& PreviewWindow::shared() {
    return Platform::current().shared<PreviewWindow>();
}

PreviewWindow::PreviewWindow()
    : panel_(Platform::current().createOverlayPanel(
          [view = PreviewView()](Canvas& canvas, const Rect& bounds) {
              view.draw(canvas, bounds);
          })) {
    if (panel_) panel_->setAlphaValue(0);
}

void PreviewWindow::show(const Rect& rect) {
    if (!panel_) return;
    if (rect == lastRect_ && panel_->isVisible()) return;
    lastRect_ = rect;
    panel_->setFrame(rect);
    panel_->display();
    panel_->orderFrontRegardless();
    panel_->setAlphaValue(1);
}

void PreviewWindow::hide() {
    // Forgetting the rectangle lets the next show() start afresh, even at the same place.
    lastRect_ = Rect();
    if (!panel_) return;
    panel_->setAlphaValue(0);
    panel_->orderOut();
}

}  // namespace kestro
