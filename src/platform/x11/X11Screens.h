#pragma once

#include <xcb/xcb.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/MainQueue.h"
#include "platform/Screens.h"
#include "platform/x11/XConnection.h"

namespace kestro {

class X11EventPump;

// The monitors of the X screen (RandR 1.5), each with its work area: the monitor minus the
// struts of dock windows on it, and minus what the window manager's own work area reserves beyond
// them (a panel of the desktop's that no dock window declares). Both are kept from events: a new
// top-level window is looked at once, soon after it maps (off the command path), docks are watched
// for their struts, type and map state, and only their own events or a new window manager cost
// requests. A read on the command path costs nothing.
class X11Screens : public Screens {
public:
    using Log = std::function<void(const std::string&)>;

    X11Screens(XConnection& x, X11EventPump& events, MainQueue& mainQueue, Log diagnostic);

    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    Point mouseLocation() const override;

    // Top-left corner of the primary monitor in root coordinates: the origin of the top-left
    // coordinates the window-access service speaks.
    int32_t originX() const;
    int32_t originY() const;

private:
    struct Monitor {
        std::string name;
        XRect rect;
    };
    // _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then start/end pairs for each edge.
    using Strut = std::array<uint32_t, 12>;
    struct Dock {
        Strut strut{};
        bool viewable = false;
        // The child of the root it sits in (itself when it is one): unmapping that hides it.
        xcb_window_t top = XCB_NONE;
    };

    bool onEvent(const xcb_generic_event_t& event);
    void schedule();
    void refresh() const;
    void readMonitors() const;
    // Looks for docks in each window of `level` and below it, `depth` levels down, all windows of
    // a level in one round trip. Each comes with the root's child that holds it: none for the
    // root itself or for a dock looked at again on its own.
    void scan(std::vector<std::pair<xcb_window_t, xcb_window_t>> level, int depth) const;
    void revalidateDocks() const;
    // Reads _NET_WORKAREA of the desktop shown; true when it changed.
    bool readDesktopWorkArea() const;
    bool isDockOrItsTop(xcb_window_t window) const;
    Rect toApp(const XRect& r) const;

    XConnection& x_;
    MainQueue& mainQueue_;
    Log diagnostic_;
    uint8_t randrEventBase_ = 0;
    bool scheduled_ = false;

    mutable bool monitorsDirty_ = true;
    mutable bool fullScanNeeded_ = true;
    mutable bool docksChanged_ = true;
    mutable bool revalidate_ = false;
    mutable bool workAreaDirty_ = true;
    mutable std::optional<XRect> desktopWorkArea_;
    // New top-level windows to look into, and docks whose own properties changed.
    mutable std::set<xcb_window_t> pendingScans_;
    mutable std::set<xcb_window_t> pendingDocks_;
    mutable std::map<xcb_window_t, Dock> docks_;
    mutable std::set<xcb_window_t> watched_;
    // Top-level windows already looked into that hold no dock: mapping them again costs nothing.
    mutable std::set<xcb_window_t> plainTops_;
    mutable std::vector<Monitor> monitors_;
    mutable int32_t rootWidth_ = 0, rootHeight_ = 0;
    mutable std::vector<Screen> screens_;
};

}  // namespace kestro
