/*
 * Turns the preview's frame into outline commands queued for the script. A frame set while hidden
 * is only stored, and is sent once the outline is shown.
 */
#include "platform/kwin/KWinOutline.h"

#include <cmath>

#include "platform/kwin/KWinCommands.h"
#include "platform/kwin/KWinSession.h"

namespace kestro {

KWinOutline::KWinOutline(KWinSession& session, DrawCallback draw) : session_(session) {
    (void)draw;
}

void KWinOutline::setFrame(const Rect& frame) {
    frame_ = frame;
    if (visible_) orderFrontRegardless();
}

void KWinOutline::orderFrontRegardless() {
    visible_ = true;
    const auto& state = session_.state();
    // Frames count upwards from the first output's bottom edge, KWin's downwards: with height
    // 1080, a maxY of 1000 gives a top of 80 before the origin is added.
    const double primaryHeight = state.outputs.empty() ? 0 : state.outputs.front().geometry.height;
    const KRect r{static_cast<int>(std::lround(frame_.minX() + state.originX())),
                  static_cast<int>(std::lround(primaryHeight - frame_.maxY() + state.originY())),
                  static_cast<int>(std::lround(frame_.width())),
                  static_cast<int>(std::lround(frame_.height()))};
    session_.queue(KWinCommands::outline(r));
}

void KWinOutline::orderOut() {
    if (!visible_) return;
    visible_ = false;
    session_.queue(KWinCommands::hideOutline());
}

}  // namespace kestro
