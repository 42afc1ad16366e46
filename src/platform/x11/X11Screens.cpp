/*
 * Tracks the monitors and how much of each is left free by docks and the window manager, and
 * answers questions about screens and the pointer. X events do no reading themselves: they set
 * dirty flags and fill pending sets, which refresh() works off later. refresh() runs from a
 * delayed task on the main queue, and again at the start of the screen and pointer queries, so an
 * answer need not wait for the delay. One pass takes monitors first, then docks, then the
 * desktop's work area, and rebuilds the screen list when one of them changed. Results are in app
 * coordinates: origin at the first monitor's bottom-left corner, y pointing up.
 */
#include "platform/x11/X11Screens.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/x11/X11EventPump.h"
#include "platform/x11/X11WorkArea.h"
#include "platform/x11/XReply.h"

namespace kestro {

namespace {

// A missing reply, an absent property and one of another format all give an empty list, so callers
// need to test the size alone. value_len counts items of the property's format, so with format 32
// it is the number of uint32_t values.
std::vector<uint32_t> values(const XReply<xcb_get_property_reply_t>& r) {
    if (!r || r->type == XCB_NONE || r->format != 32) return {};
    auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return {v, v + r->value_len};
}

// Docks inside window-manager frames sit a few levels down (three on icewm); client windows
// hold no docks, so the walk neither goes deeper nor into clients.
constexpr int kMaxDockDepth = 6;

// Events that arrive within this delay share one refresh, because schedule() keeps a single task
// outstanding.
constexpr double kSettleDelay = 0.05;
// New top-level windows looked into in one turn. Each costs a few hundred requests (a frame's
// whole tree, for a dock inside it); a thousand at once kept a busy server occupied for a minute,
// and a command waited behind them. The rest wait for the next turns, between which
// commands run.
constexpr size_t kScansPerTurn = 16;

// Both ranges include their ends, so callers pass the last pixel, not the one after it: rows
// 0..1079 and 1080..2159 do not overlap. The 64-bit ends also hold an end of UINT32_MAX without
// wrapping.
bool rangesOverlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
    return a0 <= b1 && b0 <= a1;
}

std::string describe(const std::vector<Screen>& screens) {
    std::ostringstream out;
    out << "Kestro: screens:";
    for (const auto& s : screens) {
        out << " [" << s.id << " frame " << s.frame.minX() << ',' << s.frame.minY() << ' '
            << s.frame.width() << 'x' << s.frame.height() << " visible " << s.visibleFrame.minX()
            << ',' << s.visibleFrame.minY() << ' ' << s.visibleFrame.width() << 'x'
            << s.visibleFrame.height() << ']';
    }
    return out.str();
}

}  // namespace

X11Screens::X11Screens(XConnection& x, X11EventPump& events, MainQueue& mainQueue, Log diagnostic)
    : x_(x), mainQueue_(mainQueue), diagnostic_(std::move(diagnostic)) {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x_.raw(), &xcb_randr_id);
    if (randr && randr->present) {
        // The server assigns extension event numbers at run time, so onEvent() recognises RandR
        // events by their offset from this base.
        randrEventBase_ = randr->first_event;
        // Monitors (1.5) are answered to clients that say they know them.
        xcb_connection_t* c = x_.raw();
        fetchReply<xcb_randr_query_version_reply_t>(c, xcb_randr_query_version_reply,
                                                    xcb_randr_query_version(c, 1, 5));
        xcb_randr_select_input(
            c, x_.root(),
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    }
    // The listener holds a bare `this`, so no event may be dispatched to it once this object is
    // gone. The task queued by schedule() needs the same.
    events.addListener([this](const xcb_generic_event_t& e) { return onEvent(e); });
    // The first look at the whole tree at start-up, not on the first command.
    schedule();
}

// The top counts as well as the dock because a window manager may map, unmap or destroy the frame
// around a dock, which changes whether the dock can be seen.
bool X11Screens::isDockOrItsTop(xcb_window_t window) const {
    if (docks_.count(window)) return true;
    return std::any_of(docks_.begin(), docks_.end(),
                       [window](const auto& entry) { return entry.second.top == window; });
}

// Notes what an event has made stale and sends no request, so a burst of events stays cheap. The
// reading is left to refresh().
bool X11Screens::onEvent(const xcb_generic_event_t& event) {
    // The high bit marks an event sent by another client with SendEvent; without the mask such an
    // event would match none of the cases.
    const uint8_t type = event.response_type & 0x7f;
    const xcb_window_t root = x_.root();
    if (randrEventBase_ && (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                            type == randrEventBase_ + XCB_RANDR_NOTIFY)) {
        monitorsDirty_ = true;
    }
    switch (type) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.window == root) monitorsDirty_ = true;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            auto* ewmh = x_.ewmh();
            if (e.window == root) {
                // A window manager that (re)starts reparents everything: look at it all again.
                if (e.atom == ewmh->_NET_SUPPORTING_WM_CHECK) fullScanNeeded_ = true;
                if (e.atom == ewmh->_NET_WORKAREA || e.atom == ewmh->_NET_CURRENT_DESKTOP)
                    workAreaDirty_ = true;
            } else if (docks_.count(e.window) &&
                       (e.atom == ewmh->_NET_WM_STRUT_PARTIAL || e.atom == ewmh->_NET_WM_STRUT ||
                        e.atom == ewmh->_NET_WM_WINDOW_TYPE)) {
                // Just this window's properties changed, so it is read again by itself, without a
                // walk through the tree.
                pendingDocks_.insert(e.window);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            // Menus, tooltips, tray icons being embedded and the frames' own parts are no docks:
            // only a new window at the top of the tree is worth a look, and that once.
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            // A known dock that is mapped again keeps its strut and its top; its visibility is
            // what needs checking, at one request per dock.
            if (isDockOrItsTop(e.window))
                revalidate_ = true;
            else if (e.event == root && !e.override_redirect && !plainTops_.count(e.window))
                pendingScans_.insert(e.window);
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (isDockOrItsTop(e.window)) revalidate_ = true;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            // The server can give a destroyed window's id to a new window. If the id stayed in
            // plainTops_, that new window would be skipped when it maps, even if it were a dock.
            plainTops_.erase(e.window);
            pendingScans_.erase(e.window);
            // The dock's entry stays for now; revalidateDocks() drops it when the server no longer
            // knows the window.
            if (isDockOrItsTop(e.window)) revalidate_ = true;
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (docks_.count(e.window)) {
                // A dock taken into a frame (or given back): which top holds it has changed.
                fullScanNeeded_ = true;
            } else if (e.parent == root && !e.override_redirect) {
                // Given back to the root, as a window manager does when it quits.
                plainTops_.erase(e.window);
                pendingScans_.insert(e.window);
            }
            break;
        }
        default:
            break;
    }
    // Looks at everything outstanding, not just at what this event added. docksChanged_ is missing
    // here because it is set during a refresh and used up by the same one.
    const bool after = monitorsDirty_ || fullScanNeeded_ || revalidate_ || workAreaDirty_ ||
                       !pendingScans_.empty() || !pendingDocks_.empty();
    if (after) schedule();
    return false;
}

void X11Screens::schedule() {
    // At most one task is outstanding; later calls join it.
    if (scheduled_) return;
    scheduled_ = true;
    // Soon after the events, so that a command finds everything known already; a moment later
    // rather than at once, so that a burst of new windows is looked into together.
    mainQueue_.asyncAfter(kSettleDelay, [this] {
        // Cleared before the refresh, so that the call below, or an event handled later, can queue
        // the next task.
        scheduled_ = false;
        refresh();
        // refresh() takes a limited share of the new windows. With 40 pending and no other refresh
        // in between, the turns take 16, 16 and 8.
        if (!pendingScans_.empty()) schedule();
    });
}

void X11Screens::readMonitors() const {
    monitorsDirty_ = false;
    monitors_.clear();
    xcb_connection_t* c = x_.raw();
    // Both requests go out before either reply is awaited, so the two cost about one round trip.
    auto geometryCookie = xcb_get_geometry(c, x_.root());
    auto monitorsCookie = xcb_randr_get_monitors(c, x_.root(), 1);
    auto geometry = fetchReply<xcb_get_geometry_reply_t>(c, xcb_get_geometry_reply, geometryCookie);
    auto reply =
        fetchReply<xcb_randr_get_monitors_reply_t>(c, xcb_randr_get_monitors_reply, monitorsCookie);
    // Without a reply the last known root size stays in use.
    if (geometry) {
        rootWidth_ = geometry->width;
        rootHeight_ = geometry->height;
    }
    std::vector<std::pair<xcb_atom_t, Monitor>> found;
    int primaryIndex = -1;
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t& m = *it.data;
            if (m.width == 0 || m.height == 0) continue;
            // The index counts entries in `found`, not in the reply, because monitors without an
            // area have been skipped. It must be taken before the push below.
            if (m.primary && primaryIndex < 0) primaryIndex = static_cast<int>(found.size());
            found.push_back({m.name, Monitor{{}, XRect{m.x, m.y, m.width, m.height}}});
        }
    }
    // Moves the primary monitor to the front and keeps the others in order: with the primary at
    // index 2, A B P C becomes P A B C. The front matters because monitors_[0] is the origin of
    // the app's coordinates.
    if (primaryIndex > 0)
        std::rotate(found.begin(), found.begin() + primaryIndex, found.begin() + primaryIndex + 1);
    for (size_t i = 0; i < found.size(); ++i) {
        std::string name = x_.atomName(found[i].first);
        // A monitor without a readable name is numbered by its place after the rotation, so an
        // unnamed primary is "monitor-0".
        found[i].second.name = name.empty() ? "monitor-" + std::to_string(i) : name;
        monitors_.push_back(found[i].second);
    }
    // With no usable monitor in the reply, the whole root window serves as a single screen,
    // provided its size is known.
    if (monitors_.empty() && rootWidth_ > 0 && rootHeight_ > 0)
        monitors_.push_back({"screen", XRect{0, 0, rootWidth_, rootHeight_}});
}

// Walks the window tree breadth first and updates docks_ on the way. An entry pairs a window with
// the top-level window above it, or XCB_NONE where that is not given. Depth counts the levels
// below the starting ones, so 0 reads just the windows passed in.
void X11Screens::scan(std::vector<std::pair<xcb_window_t, xcb_window_t>> level, int depth) const {
    xcb_connection_t* c = x_.raw();
    auto* ewmh = x_.ewmh();
    const xcb_window_t root = x_.root();
    struct Cookies {
        xcb_window_t window, top;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t wmState, type, strutPartial, strut;
        std::optional<xcb_query_tree_cookie_t> tree;
    };
    std::set<xcb_window_t> tops;
    for (const auto& entry : level)
        if (entry.second != XCB_NONE) tops.insert(entry.second);
    for (int d = 0; !level.empty() && d <= depth; ++d) {
        // The requests for a whole level are sent before the first reply is read, so a level costs
        // about one round trip instead of several per window.
        std::vector<Cookies> cookies;
        cookies.reserve(level.size());
        for (const auto& [w, t] : level) {
            cookies.push_back(
                {w, t, xcb_get_window_attributes(c, w),
                 xcb_get_property(c, 0, w, x_.wmState(), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                 xcb_get_property(c, 0, w, ewmh->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 32),
                 xcb_get_property(c, 0, w, ewmh->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 0, 12),
                 xcb_get_property(c, 0, w, ewmh->_NET_WM_STRUT, XCB_ATOM_CARDINAL, 0, 4),
                 d < depth ? std::optional(xcb_query_tree(c, w)) : std::nullopt});
        }
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (const auto& k : cookies) {
            auto attributes = fetchReply<xcb_get_window_attributes_reply_t>(
                c, xcb_get_window_attributes_reply, k.attributes);
            auto wmState =
                fetchReply<xcb_get_property_reply_t>(c, xcb_get_property_reply, k.wmState);
            auto types =
                values(fetchReply<xcb_get_property_reply_t>(c, xcb_get_property_reply, k.type));
            auto partial = values(
                fetchReply<xcb_get_property_reply_t>(c, xcb_get_property_reply, k.strutPartial));
            auto full =
                values(fetchReply<xcb_get_property_reply_t>(c, xcb_get_property_reply, k.strut));
            XReply<xcb_query_tree_reply_t> tree;
            if (k.tree) tree = fetchReply<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, *k.tree);
            // The window vanished after its id was listed. This test comes after all its replies
            // have been fetched, since xcb holds on to replies that nobody collects.
            if (!attributes) {
                if (docks_.erase(k.window)) docksChanged_ = true;
                watched_.erase(k.window);
                continue;
            }
            const bool isDock = std::find(types.begin(), types.end(),
                                          ewmh->_NET_WM_WINDOW_TYPE_DOCK) != types.end();
            Strut strut{};
            bool hasStrut = false;
            // The twelve values are the widths at left, right, top and bottom, then a start and an
            // end along the edge for each of these, in the same order.
            if (partial.size() >= 12) {
                std::copy_n(partial.begin(), 12, strut.begin());
                hasStrut = true;
            } else if (full.size() >= 4) {
                // The older form reserves whole edges.
                std::copy_n(full.begin(), 4, strut.begin());
                // Sets the ends at 5, 7, 9 and 11 to the maximum; the starts at 4, 6, 8 and 10 are
                // still 0 from the initialiser.
                for (size_t i = 4; i < 12; i += 2) strut[i + 1] = UINT32_MAX;
                hasStrut = true;
            }
            // A window of dock type is kept even without a strut: it reserves nothing yet, but its
            // properties are then watched and a strut set later is noticed.
            if (k.window != root && (isDock || hasStrut)) {
                auto it = docks_.find(k.window);
                // A dock looked at again on its own keeps the top it was found under.
                const xcb_window_t dockTop =
                    k.top != XCB_NONE ? k.top : (it != docks_.end() ? it->second.top : k.window);
                Dock dock{strut, attributes->map_state == XCB_MAP_STATE_VIEWABLE, dockTop};
                // Storing and flagging happen on a real difference only, so a repeated scan with
                // the same findings does not cause the screens to be rebuilt.
                if (it == docks_.end() || it->second.strut != dock.strut ||
                    it->second.viewable != dock.viewable || it->second.top != dock.top) {
                    docks_[k.window] = dock;
                    docksChanged_ = true;
                }
                // Asks for events once per window. The root's mask reports on the root's direct
                // children, so a dock deeper inside a frame would otherwise change unnoticed.
                if (watched_.insert(k.window).second)
                    x_.addEventMask(
                        k.window, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            } else if (docks_.erase(k.window)) {
                watched_.erase(k.window);
                docksChanged_ = true;
            }
            // WM_STATE marks a client window, and for this its presence is enough, which is why
            // the property was requested with length 0. The dock test above has already run, so a
            // client that is itself a dock is still recorded.
            const bool isClient = wmState && wmState->type != XCB_NONE;
            if (tree && !isClient) {
                auto* children = xcb_query_tree_children(tree.get());
                const int n = xcb_query_tree_children_length(tree.get());
                for (int i = 0; i < n; ++i) {
                    // The root's children are the tops of everything below them.
                    const xcb_window_t childTop = k.window == root ? children[i] : k.top;
                    next.push_back({children[i], childTop});
                    if (k.window == root) tops.insert(children[i]);
                }
            }
        }
        level = std::move(next);
    }
    // Tops looked into that hold no dock need no second look when they map again.
    for (xcb_window_t t : tops)
        if (!isDockOrItsTop(t)) plainTops_.insert(t);
}

// Refreshes whether the known docks can be seen and drops those that are gone; struts and tops are
// left as they are. Viewable means that the window and its ancestors are mapped, so hiding a frame
// also hides the dock inside it.
void X11Screens::revalidateDocks() const {
    revalidate_ = false;
    xcb_connection_t* c = x_.raw();
    std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> cookies;
    for (const auto& [w, dock] : docks_) cookies.push_back({w, xcb_get_window_attributes(c, w)});
    // Goes through the list of cookies, not docks_, so erasing an entry inside the loop is
    // harmless.
    for (const auto& [w, cookie] : cookies) {
        auto attributes = fetchReply<xcb_get_window_attributes_reply_t>(
            c, xcb_get_window_attributes_reply, cookie);
        if (!attributes) {
            docks_.erase(w);
            watched_.erase(w);
            docksChanged_ = true;
            continue;
        }
        bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (docks_[w].viewable != viewable) {
            docks_[w].viewable = viewable;
            docksChanged_ = true;
        }
    }
}

// Returns true when the area differs from the stored one, including when it appears or disappears.
// Without a readable current desktop, desktop 0 is used.
bool X11Screens::readDesktopWorkArea() const {
    workAreaDirty_ = false;
    auto* ewmh = x_.ewmh();
    auto areas = x_.cardinals(x_.root(), ewmh->_NET_WORKAREA);
    auto current = x_.cardinals(x_.root(), ewmh->_NET_CURRENT_DESKTOP, 1);
    std::optional<XRect> area;
    if (areas)
        area =
            X11WorkArea::currentArea(*areas, current && !current->empty() ? current->front() : 0);
    // The fields are compared only when both areas exist: the first test settles the case of one
    // missing, and `!area` the case of both missing.
    const bool same = area.has_value() == desktopWorkArea_.has_value() &&
                      (!area || (area->x == desktopWorkArea_->x && area->y == desktopWorkArea_->y &&
                                 area->width == desktopWorkArea_->width &&
                                 area->height == desktopWorkArea_->height));
    desktopWorkArea_ = area;
    return !same;
}

// Works off what the events left behind, then rebuilds screens_ if the outcome can differ. With
// nothing outstanding it returns without a request to the server, which lets the queries call it
// each time.
void X11Screens::refresh() const {
    bool changed = false;
    if (monitorsDirty_) {
        readMonitors();
        changed = true;
    }
    if (fullScanNeeded_) {
        // A walk from the root covers the pending windows too, so the smaller jobs are dropped.
        // plainTops_ is emptied because what was known about the tops may no longer hold.
        fullScanNeeded_ = false;
        pendingScans_.clear();
        pendingDocks_.clear();
        plainTops_.clear();
        scan({{x_.root(), XCB_NONE}}, kMaxDockDepth);
    }
    if (!pendingScans_.empty()) {
        // A turn's share; the rest stay pending, and a turn is scheduled while any do.
        std::vector<std::pair<xcb_window_t, xcb_window_t>> tops;
        while (!pendingScans_.empty() && tops.size() < kScansPerTurn) {
            const xcb_window_t top = *pendingScans_.begin();
            pendingScans_.erase(pendingScans_.begin());
            tops.push_back({top, top});
        }
        // These windows already sit one level below the root, so five further levels reach as deep
        // as the six of a full scan.
        scan(std::move(tops), kMaxDockDepth - 1);
    }
    if (!pendingDocks_.empty()) {
        auto pending = std::move(pendingDocks_);
        // A moved-from set has no specified content, so it is emptied explicitly.
        pendingDocks_.clear();
        std::vector<std::pair<xcb_window_t, xcb_window_t>> docks;
        for (xcb_window_t w : pending) docks.push_back({w, XCB_NONE});
        scan(std::move(docks), 0);
    }
    if (revalidate_) revalidateDocks();
    if (workAreaDirty_ && readDesktopWorkArea()) changed = true;
    // Read after the scans and the revalidation, since both can set it.
    if (docksChanged_) {
        docksChanged_ = false;
        changed = true;
    }
    if (!changed) return;

    const int64_t W = rootWidth_, H = rootHeight_;
    // What the window manager reserves beyond the deepest strut on each edge.
    X11WorkArea::Insets reserved{};
    if (desktopWorkArea_) {
        if (auto insets = X11WorkArea::insetsOf(*desktopWorkArea_, W, H)) {
            X11WorkArea::Insets struts{};
            // Takes the deepest strut per edge, not the sum, and skips hidden docks, as the loop
            // over the monitors does below.
            for (const auto& [w, dock] : docks_) {
                if (!dock.viewable) continue;
                for (size_t i = 0; i < struts.size(); ++i)
                    struts[i] = std::max<int64_t>(struts[i], dock.strut[i]);
            }
            reserved = X11WorkArea::unexplained(*insets, struts);
        }
    }
    std::vector<Screen> result;
    for (const auto& m : monitors_) {
        // 64-bit values keep the sums and the differences with the root size from overflowing or
        // turning negative by wrapping.
        const int64_t mx = m.rect.x, my = m.rect.y, mw = m.rect.width, mh = m.rect.height;
        int64_t left = mx, right = mx + mw, top = my, bottom = my + mh;
        // A strut counts for the monitor its inner edge falls on, where its range meets it.
        for (const auto& [w, dock] : docks_) {
            if (!dock.viewable) continue;
            const auto& s = dock.strut;
            // Struts are measured from the root's edge, not the monitor's. With monitors at x 0
            // and 1920, both 1920 wide, a left strut of 1970 has its inner edge on the second:
            // that one loses 50 pixels and the first none. Where several docks match, max keeps
            // the deepest.
            if (s[0] > 0 && mx < s[0] && s[0] <= mx + mw &&
                rangesOverlap(s[4], s[5], my, my + mh - 1))
                left = std::max<int64_t>(left, s[0]);
            if (s[1] > 0 && mx <= W - s[1] && W - s[1] < mx + mw &&
                rangesOverlap(s[6], s[7], my, my + mh - 1))
                right = std::min<int64_t>(right, W - s[1]);
            if (s[2] > 0 && my < s[2] && s[2] <= my + mh &&
                rangesOverlap(s[8], s[9], mx, mx + mw - 1))
                top = std::max<int64_t>(top, s[2]);
            // The same from the far side. With a root 1440 high and a monitor covering rows 0 to
            // 1079, a bottom strut of 390 puts the edge at 1050 and takes 30 pixels; a strut of 30
            // puts it at 1410, outside this monitor, and takes none.
            if (s[3] > 0 && my <= H - s[3] && H - s[3] < my + mh &&
                rangesOverlap(s[10], s[11], mx, mx + mw - 1))
                bottom = std::min<int64_t>(bottom, H - s[3]);
        }
        // Struts that would leave no room are ignored for this monitor, so the size passed on is
        // not zero or negative.
        if (right <= left || bottom <= top) {
            left = mx, right = mx + mw, top = my, bottom = my + mh;
        }
        XRect visible{static_cast<int32_t>(left), static_cast<int32_t>(top),
                      static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
        visible = X11WorkArea::narrowed(m.rect, visible, reserved, W, H);
        // One screen is added per monitor in the same order; mainScreen() relies on the two lists
        // sharing their indexes.
        result.push_back(Screen{m.name, toApp(m.rect), toApp(visible)});
    }
    // The list is replaced and logged on a real difference, so a refresh that ends in the same
    // screens adds no log line.
    if (result != screens_) {
        screens_ = std::move(result);
        if (diagnostic_) diagnostic_(describe(screens_));
    }
}

// Turns X coordinates, with y pointing down, into the app's. With a primary of 1920x1080 at 0,0, a
// 1280x720 monitor directly below it at y 1080 gets y = 1080 - 1080 - 720 = -720, its bottom edge.
Rect X11Screens::toApp(const XRect& r) const {
    const int32_t ox = monitors_.empty() ? 0 : monitors_[0].rect.x;
    const int32_t oy = monitors_.empty() ? 0 : monitors_[0].rect.y;
    const int32_t ph = monitors_.empty() ? 0 : monitors_[0].rect.height;
    return Rect(r.x - ox, ph - (r.y - oy) - r.height, r.width, r.height);
}

// The first monitor's left edge in X root coordinates, the offset toApp() subtracts; 0 while no
// monitor is known.
int32_t X11Screens::originX() const {
    refresh();
    return monitors_.empty() ? 0 : monitors_[0].rect.x;
}

int32_t X11Screens::originY() const {
    refresh();
    return monitors_.empty() ? 0 : monitors_[0].rect.y;
}

std::vector<Screen> X11Screens::screens() const {
    refresh();
    return screens_;
}

// Picks the screen holding the centre of the active window, else the one under the pointer, else
// the first. None is returned when there are no screens at all.
std::optional<Screen> X11Screens::mainScreen() const {
    refresh();
    if (screens_.empty()) return std::nullopt;
    auto monitorAt = [this](int64_t px, int64_t py) -> std::optional<Screen> {
        // Bounded by both lists, as the index found in one is used in the other. A point in a gap
        // between monitors matches none, and the caller moves on to its next choice.
        for (size_t i = 0; i < monitors_.size() && i < screens_.size(); ++i) {
            const XRect& r = monitors_[i].rect;
            if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height)
                return screens_[i];
        }
        return std::nullopt;
    };
    if (auto active = x_.activeWindow()) {
        if (auto snapshot = x_.windowSnapshot(*active)) {
            const XRect* frame = &snapshot->visibleFrame;
            // The centre decides, not the corner: a window at x 1800 and 400 wide has its centre
            // at 2000, so it belongs to a monitor that starts at 1920.
            if (auto s = monitorAt(int64_t{frame->x} + frame->width / 2,
                                   int64_t{frame->y} + frame->height / 2))
                return s;
        }
    }
    auto pointer = fetchReply<xcb_query_pointer_reply_t>(x_.raw(), xcb_query_pointer_reply,
                                                         xcb_query_pointer(x_.raw(), x_.root()));
    if (pointer)
        if (auto s = monitorAt(pointer->root_x, pointer->root_y)) return s;
    return screens_.front();
}

Point X11Screens::mouseLocation() const {
    refresh();
    auto pointer = fetchReply<xcb_query_pointer_reply_t>(x_.raw(), xcb_query_pointer_reply,
                                                         xcb_query_pointer(x_.raw(), x_.root()));
    // If the pointer cannot be queried, the result is a default Point, which callers cannot tell
    // from a real position.
    if (!pointer) return {};
    const int32_t ox = monitors_.empty() ? 0 : monitors_[0].rect.x;
    const int32_t oy = monitors_.empty() ? 0 : monitors_[0].rect.y;
    const int32_t ph = monitors_.empty() ? 0 : monitors_[0].rect.height;
    // The flip is that of toApp() without a height to subtract: on a primary 1080 high, the top
    // row gives y 1080 and the bottom row, 1079, gives 1.
    return Point{double(pointer->root_x - ox), double(ph - (pointer->root_y - oy))};
}

}  // namespace kestro
