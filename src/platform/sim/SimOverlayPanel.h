#pragma once

#include <functional>

#include "platform/Overlay.h"

namespace kestro {

class Canvas;

// An overlay panel that only records what is done to it.
class SimOverlayPanel : public OverlayPanel {
public:
    SimOverlayPanel(DrawCallback draw, std::function<void(SimOverlayPanel*)> onDestroy);
    ~SimOverlayPanel() override;

    void setFrame(const Rect& rect) override { frame = rect; }
    void display() override { ++displayCount; }
    void orderFrontRegardless() override;
    void orderOut() override;
    void setAlphaValue(double a) override { alpha = a; }
    bool isVisible() const override { return visible; }

    // Draws the content into `canvas` with the panel's own bounds.
    void render(Canvas& canvas) const;

    Rect frame;
    double alpha = 1;
    bool visible = false;
    int displayCount = 0;
    int orderFrontCount = 0;
    int orderOutCount = 0;

private:
    DrawCallback draw_;
    std::function<void(SimOverlayPanel*)> onDestroy_;
};

}  // namespace kestro
