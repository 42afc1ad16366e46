#include "platform/x11/X11OverlayPanel.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <malloc.h>
#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"
#include "platform/qt/QtCanvas.h"

namespace kestro {

namespace {

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t compositorSelection(xcb_connection_t* c) {
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom != XCB_ATOM_NONE) return atom;
    const char* name = "_NET_WM_CM_S0";
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply) {
        atom = reply->atom;
        std::free(reply);
    }
    return atom;
}

// Qt places windows in device-independent pixels. Each screen keeps its top-left corner where the
// server has it and scales what lies inside it by its device pixel ratio, so an X rectangle maps
// through the screen it lies on.
QRect toLogical(const QRect& native) {
    QScreen* chosen = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const QRect nativeGeometry(g.topLeft(), g.size() * screen->devicePixelRatio());
        if (nativeGeometry.contains(native.center())) {
            chosen = screen;
            break;
        }
    }
    if (!chosen) return native;
    const double ratio = chosen->devicePixelRatio();
    const QPointF origin = chosen->geometry().topLeft();
    const QPointF topLeft = origin + (QPointF(native.topLeft()) - origin) / ratio;
    return QRectF(topLeft, QSizeF(native.size()) / ratio).toRect();
}

}  // namespace

X11OverlayPanel::X11OverlayPanel(DrawCallback draw, PrimaryOrigin primaryOrigin)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint |
                           Qt::Tool),
      draw_(std::move(draw)),
      primaryOrigin_(std::move(primaryOrigin)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Kestro preview"));
}

// The frame comes in the app's space (origin at the primary monitor's bottom-left, y up, X pixels)
// and goes to the root's top-left origin, then to Qt's logical pixels.
void X11OverlayPanel::setFrame(const Rect& frame) {
    const auto screens = Platform::current().screens().screens();
    const double primaryHeight = screens.empty() ? 0 : screens.front().frame.height();
    const QPoint origin = primaryOrigin_ ? primaryOrigin_() : QPoint();
    const QRect native =
        QRectF(origin.x() + frame.minX(), origin.y() + primaryHeight - frame.maxY(), frame.width(),
               frame.height())
            .toRect();
    setGeometry(toLogical(native));
    updateMask();
}

void X11OverlayPanel::display() {
    repaint();
}

void X11OverlayPanel::orderFrontRegardless() {
    updateMask();
    show();
    raise();
    clearInputShape();
}

void X11OverlayPanel::orderOut() {
    if (!QWidget::isVisible()) return;
    hide();
    // The preview shows for a moment at every drag, each time at another size. Its native window
    // and the backing store sized to the last preview go until the next one is shown (which makes
    // them anew), and the heap gives back what they and the mask freed: glibc would otherwise keep
    // the growing pile of freed buffers for later.
    destroy();
    malloc_trim(0);
}

void X11OverlayPanel::setAlphaValue(double alpha) {
    if (alpha == alpha_) return;
    alpha_ = alpha;
    update();
}

bool X11OverlayPanel::isVisible() const {
    return QWidget::isVisible();
}

void X11OverlayPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(alpha_);
    QtCanvas canvas(painter, height());
    if (draw_) draw_(canvas, Rect(0, 0, width(), height()));
}

bool X11OverlayPanel::compositorRunning() const {
    xcb_connection_t* c = qtConnection();
    if (!c) return true;
    const xcb_atom_t atom = compositorSelection(c);
    if (atom == XCB_ATOM_NONE) return false;
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

// Without a compositor the translucent fill would come out opaque and hide the windows below, so
// only what is drawn nearly opaque (the outline) is let through.
void X11OverlayPanel::updateMask() {
    if (compositorRunning() || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QtCanvas canvas(painter, height());
        if (draw_) draw_(canvas, Rect(0, 0, width(), height()));
    }
    setMask(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}

// Qt asks for click-through itself, but a mask change may rebuild the shapes: the empty input
// region is set again so that no click ever lands on the overlay.
void X11OverlayPanel::clearInputShape() {
    xcb_connection_t* c = qtConnection();
    if (!c) return;
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(winId()), 0, 0, 0, nullptr);
    xcb_flush(c);
}

}  // namespace kestro
