#pragma once

#include <xcb/xcb.h>
#include <QColor>

#include <functional>
#include <memory>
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

    // The colour asked for, else black or white against the panel around the icon, else against
    // the panel the desktop's theme draws.
    std::optional<QColor> iconColor(unsigned long iconWindow) override;

    std::optional<QColor> foreground() const { return foreground_; }
    // The average colour of the panel right around an embedded icon window, read from the
    // screen; none when the icon is not embedded or the screen's pixels are of a kind not read.
    std::optional<QColor> panelBackgroundAround(xcb_window_t icon);
    // Called after the colour was read again.
    void setChangeObserver(std::function<void()> observer) override {
        changed_ = std::move(observer);
    }
    // Whether the desktop's panels are dark, where no panel can be looked at (a
    // StatusNotifierItem host draws the icon itself).
    void setPanelIsDark(std::function<bool()> dark) { panelIsDark_ = std::move(dark); }
    // Tells the observer that the icon's colour may have changed (the desktop's theme did).
    void notifyChanged() {
        if (changed_) changed_();
    }

private:
    void read();

    XConnection& x_;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_atom_t colors_ = XCB_NONE;
    // The tray's owner, watched for new colours.
    xcb_window_t owner_ = XCB_NONE;
    std::optional<QColor> foreground_;
    std::function<void()> changed_;
    std::function<bool()> panelIsDark_;
    // Looks again while an icon window is not in its panel yet: it is painted before the tray
    // host has taken it in, and no event says when it has.
    void lookAgainSoon();
    int lookAgainLeft_ = kLooksAgain;
    bool lookAgainScheduled_ = false;
    static constexpr int kLooksAgain = 50;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestro
