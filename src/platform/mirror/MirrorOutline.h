#pragma once

#include "platform/Overlay.h"

namespace kestro {

class MirrorLink;

// The drag preview drawn by the compositor's side: KWin's own outline, the one its edge tiling
// shows, or the translucent frame Kestro's GNOME Shell extension draws. Kestro's drawing is not
// used; the compositor draws in the desktop's style.
class MirrorOutline : public OverlayPanel {
public:
    MirrorOutline(MirrorLink& session, DrawCallback draw);

    void setFrame(const Rect& frame) override;
    void display() override {}
    void orderFrontRegardless() override;
    void orderOut() override;
    void setAlphaValue(double alpha) override { (void)alpha; }
    bool isVisible() const override { return visible_; }

private:
    MirrorLink& session_;
    Rect frame_;
    bool visible_ = false;
};

}  // namespace kestro
