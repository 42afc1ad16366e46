#pragma once

#include <memory>

#include "input/PreviewView.h"
#include "platform/Overlay.h"
#include "platform/Rect.h"

namespace kestro {

class Platform;

// The floating, click-through window that shows where a dragged window will go.
class PreviewWindow {
public:
    static PreviewWindow& shared();

    // Shows the overlay at `rect` (bottom-left-origin space); a repeat of the rectangle already
    // on screen is skipped.
    void show(const Rect& rect);
    void hide();

private:
    friend class Platform;
    PreviewWindow();

    std::unique_ptr<OverlayPanel> panel_;
    Rect lastRect_;
};

}  // namespace kestro
