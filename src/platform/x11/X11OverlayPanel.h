#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>

#include "platform/Overlay.h"

namespace kestro {

// The overlay panel on X11: an override-redirect, click-through, always-on-top window that the
// window manager never sees, painted through a QtCanvas. It holds a native window and its
// buffers only while shown.
class X11OverlayPanel : public QWidget, public OverlayPanel {
    Q_OBJECT
public:
    // Where the primary monitor's top-left corner is on the root window, in X pixels.
    using PrimaryOrigin = std::function<QPoint()>;

    // Without `primaryOrigin` the primary monitor is taken to start at the root's origin.
    explicit X11OverlayPanel(DrawCallback draw, PrimaryOrigin primaryOrigin = {});

    void setFrame(const Rect& frame) override;
    void display() override;
    void orderFrontRegardless() override;
    void orderOut() override;
    void setAlphaValue(double alpha) override;
    bool isVisible() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool compositorRunning() const;
    void updateMask();
    void clearInputShape();

    DrawCallback draw_;
    PrimaryOrigin primaryOrigin_;
    double alpha_ = 1;
};

}  // namespace kestro
