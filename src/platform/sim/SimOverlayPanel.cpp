/*
 * Records show and hide calls, and hands its address to a callback on destruction.
 */
#include "platform/sim/SimOverlayPanel.h"

namespace kestro {

SimOverlayPanel::SimOverlayPanel(DrawCallback draw, std::function<void(SimOverlayPanel*)> onDestroy)
    : draw_(std::move(draw)), onDestroy_(std::move(onDestroy)) {}

SimOverlayPanel::~SimOverlayPanel() {
    if (onDestroy_) onDestroy_(this);
}

void SimOverlayPanel::orderFrontRegardless() {
    visible = true;
    ++orderFrontCount;
}

void SimOverlayPanel::orderOut() {
    visible = false;
    ++orderOutCount;
}

void SimOverlayPanel::render(Canvas& canvas) const {
    // The position is dropped: a 300x200 frame at (100, 50) draws into (0, 0, 300, 200).
    if (draw_) draw_(canvas, Rect(0, 0, frame.width(), frame.height()));
}

}  // namespace kestro
