#pragma once

#include "platform/Overlay.h"

namespace kestro {

class KWinSession;

// The drag preview as KWin's own outline, the one its edge tiling shows: placed and shown by
// the script. Kestro's drawing is not used; KWin draws in the desktop's style.
class KWinOutline : public OverlayPanel {
public:
    KWinOutline(KWinSession& session, DrawCallback draw);

    void setFrame(const Rect& frame) override;
    void display() override {}
    void orderFrontRegardless() override;
    void orderOut() override;
    void setAlphaValue(double alpha) override { (void)alpha; }
    bool isVisible() const override { return visible_; }

private:
    KWinSession& session_;
    Rect frame_;
    bool visible_ = false;
};

}  // namespace kestro
