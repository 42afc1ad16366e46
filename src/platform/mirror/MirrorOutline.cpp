/*
 * Keeps the preview's frame and visibility and sends them to the compositor's side as outline
 * commands. A frame set while hidden is only stored; while visible, each change sends a new
 * outline.
 */
#include "platform/mirror/MirrorOutline.h"

#include <cmath>

#include "platform/mirror/MirrorLink.h"

namespace kestro {

MirrorOutline::MirrorOutline(MirrorLink& session, DrawCallback draw) : session_(session) {
    (void)draw;
}

void MirrorOutline::setFrame(const Rect& frame) {
    frame_ = frame;
    if (visible_) orderFrontRegardless();
}

void MirrorOutline::orderFrontRegardless() {
    visible_ = true;
    const auto& state = session_.state();
    const double primaryHeight = state.outputs.empty() ? 0 : state.outputs.front().geometry.height;
    // Flips from bottom-left to top-left: on a primary output 1080 high at the origin, a frame
    // whose top edge is at 400 gets y = 680.
    const MirrorRect r{
        static_cast<int>(std::lround(frame_.minX() + state.originX())),
        static_cast<int>(std::lround(primaryHeight - frame_.maxY() + state.originY())),
        static_cast<int>(std::lround(frame_.width())),
        static_cast<int>(std::lround(frame_.height()))};
    session_.showOutline(r);
}

void MirrorOutline::orderOut() {
    if (!visible_) return;
    visible_ = false;
    session_.hideOutline();
}

}  // namespace kestro
