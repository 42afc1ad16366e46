#pragma once

#include <xcb/xcb.h>
#include <QColor>

#include <functional>
#include <optional>

#include "platform/qt/QtTrayTint.h"

namespace kestro {

class XConnection;
class X11EventPump;

// The foreground colour the tray host asks its icons to use (_NET_SYSTEM_TRAY_COLORS on the
// owner of the tray selection), read again whenever a tray host takes the selection.
class X11TrayColors : public QtTrayTint {
public:
    X11TrayColors(XConnection& x, X11EventPump& events);

    // The colour asked for, else black or white against the panel around the icon.
    std::optional<QColor> iconColor(unsigned long iconWindow) override;

    std::optional<QColor> foreground() const { return foreground_; }
    // The average colour of the panel right around an embedded icon window, read from the
    // screen; none when the icon is not embedded or the screen's pixels are of a kind not read.
    std::optional<QColor> panelBackgroundAround(xcb_window_t icon);
    // Called after the colour was read again.
    void setChangeObserver(std::function<void()> observer) override {
        changed_ = std::move(observer);
    }

private:
    void read();

    XConnection& x_;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_atom_t colors_ = XCB_NONE;
    std::optional<QColor> foreground_;
    std::function<void()> changed_;
};

}  // namespace kestro
