#pragma once

#include <xcb/xcb.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Screens.h"
#include "platform/linux/XConnection.h"

namespace kestro {

class X11EventFilter;

// The monitors of the X screen (RandR 1.5), each with its work area: the monitor minus the
// struts of dock windows on it. Both are cached and recomputed when monitors, docks or struts
// change, so a read costs nothing on the command path.
class X11Screens : public Screens {
public:
    using Log = std::function<void(const std::string&)>;

    X11Screens(XConnection& x, X11EventFilter& filter, Log diagnostic);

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
    };

    bool onEvent(const xcb_generic_event_t& event);
    void refresh() const;
    void readMonitors() const;
    void scan(xcb_window_t top) const;
    void revalidateDocks() const;
    Rect toApp(const XRect& r) const;

    XConnection& x_;
    Log diagnostic_;
    uint8_t randrEventBase_ = 0;

    mutable bool monitorsDirty_ = true;
    mutable bool fullScanNeeded_ = true;
    mutable bool docksChanged_ = true;
    mutable bool revalidate_ = false;
    mutable std::set<xcb_window_t> pendingScans_;
    mutable std::map<xcb_window_t, Dock> docks_;
    mutable std::set<xcb_window_t> watched_;
    mutable std::vector<Monitor> monitors_;
    mutable int32_t rootWidth_ = 0, rootHeight_ = 0;
    mutable std::vector<Screen> screens_;
};

}  // namespace kestro
