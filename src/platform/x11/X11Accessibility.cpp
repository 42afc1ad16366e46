/*
 * Answers accessibility-style reads from the X server and turns writes into EWMH requests to the
 * window manager. Reads share a snapshot per window that lasts until a task queued on the main
 * queue clears it, so several attributes cost one fetch. A size write waits for a position write
 * to join it in one request, or for a queued flush to send it alone. Each frame write then drops
 * the snapshots and gives the target to the keeper, which can check it with isAt() and write it
 * again. Callers use coordinates relative to the origin of the screens, while X requests use root
 * coordinates.
 */
#include "platform/x11/X11Accessibility.h"

#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/process/LinuxSystemLog.h"
#include "platform/process/ProcessLauncher.h"
#include "platform/x11/X11Element.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/XReply.h"

namespace kestro {

namespace {

// Role given to docks, desktops and frame decorations, which sets them apart from ordinary
// windows.
constexpr const char* kUnknownRole = "AXUnknown";
// Both walks through the window tree stop after this many levels, which bounds their round trips.
constexpr int kMaxFrameDepth = 12;

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Takes a number as well as a bool: 0 is false and other numbers are true. Any other type gives
// nothing.
std::optional<bool> asBool(const AXValue& value) {
    if (auto* b = std::get_if<bool>(&value)) return *b;
    if (auto* d = std::get_if<double>(&value)) return *d != 0;
    return std::nullopt;
}

}  // namespace

// The initialiser of keeper_ reads systemLog_ and diagnostic_, so both must be declared before it
// in the class. The keeper gets a diagnostic log only while tracing is on.
X11Accessibility::X11Accessibility(XConnection& x, X11Screens& screens, MainQueue& mainQueue,
                                   Log systemLog, Log diagnostic)
    : x_(x),
      screens_(screens),
      mainQueue_(mainQueue),
      systemLog_(std::move(systemLog)),
      diagnostic_(std::move(diagnostic)),
      keeper_(
          mainQueue,
          [this](xcb_window_t window, const XRect& target) { return isAt(window, target); },
          [this](xcb_window_t window, const XRect& target) {
              // Keeper targets are in root coordinates, and writeFrame() adds the origin back.
              // With an origin x of 100, a target x of 150 goes in as 50 and is requested from 150
              // again.
              return writeFrame(window,
                                Point{double(target.x - screens_.originX()),
                                      double(target.y - screens_.originY())},
                                Size{double(target.width), double(target.height)});
          },
          systemLog_, LinuxSystemLog::tracing() ? diagnostic_ : Log{}) {
    trace_ = LinuxSystemLog::tracing();
}

AXElement X11Accessibility::createSystemWide() {
    return X11Element::systemWide();
}

AXElement X11Accessibility::createApplication(int32_t pid) {
    return X11Element::application(pid);
}

// Chooses the reader by the kind of element. A null element or one of another class fails the cast
// and is an illegal argument. `value` is written only on success.
AXError X11Accessibility::copyAttributeValue(const AXElement& element, const std::string& attribute,
                                             AXValue& value) {
    auto* e = dynamic_cast<X11Element*>(element.get());
    if (!e) return kAXErrorIllegalArgument;
    switch (e->kind) {
        case X11Element::Kind::systemWide:
            return readSystemWide(attribute, value);
        case X11Element::Kind::application:
            return readApplication(e->pid, attribute, value);
        case X11Element::Kind::window:
            return readWindow(e->client, attribute, value);
        case X11Element::Kind::decoration:
            // The window manager can destroy a frame at any time, so the element may name a window
            // that is gone.
            if (!x_.exists(e->frameWindow)) return kAXErrorInvalidUIElement;
            if (attribute == kAXRoleAttribute) {
                value = std::string(kUnknownRole);
                return kAXErrorSuccess;
            }
            if (attribute == kAXParentAttribute) {
                // The window's own reads come next in this turn: its snapshot serves them too.
                if (!snapshot(e->client)) return kAXErrorInvalidUIElement;
                value = X11Element::window(e->client);
                return kAXErrorSuccess;
            }
            return kAXErrorAttributeUnsupported;
    }
    return kAXErrorFailure;
}

// Reaches the focused application through the owner of the active window. With no active window,
// or one without a known pid, there is no value.
AXError X11Accessibility::readSystemWide(const std::string& attribute, AXValue& value) {
    if (attribute == kAXRoleAttribute) {
        value = std::string("AXSystemWide");
        return kAXErrorSuccess;
    }
    if (attribute != kAXFocusedApplicationAttribute) return kAXErrorAttributeUnsupported;
    auto active = x_.activeWindow();
    if (!active) return kAXErrorNoValue;
    auto pid = x_.pidOf(*active);
    if (!pid) return kAXErrorNoValue;
    value = X11Element::application(*pid);
    return kAXErrorSuccess;
}

AXError X11Accessibility::readApplication(int32_t pid, const std::string& attribute,
                                          AXValue& value) {
    std::vector<xcb_window_t> windows;
    bool any = false;
    for (const auto& c : x_.clients()) {
        if (c.pid != pid) continue;
        any = true;
        // A dock or desktop proves that the application runs but is not offered as a window. An
        // application that has only a dock therefore exists, with an empty window list and no
        // focused window.
        if (!c.dockOrDesktop) windows.push_back(c.window);
    }
    // An application is known by its windows: one without any has quit, as far as X can tell.
    if (!any) return kAXErrorInvalidUIElement;
    if (attribute == kAXRoleAttribute) {
        value = std::string(kAXApplicationRole);
        return kAXErrorSuccess;
    }
    if (attribute == kAXWindowsAttribute) {
        std::vector<AXElement> elements;
        for (xcb_window_t w : windows) elements.push_back(X11Element::window(w));
        value = std::move(elements);
        return kAXErrorSuccess;
    }
    if (attribute == kAXFocusedWindowAttribute) {
        if (windows.empty()) return kAXErrorNoValue;
        auto active = x_.activeWindow();
        // The active window counts only if it is one of this application's; otherwise the first in
        // client order stands in for it.
        if (active && std::find(windows.begin(), windows.end(), *active) != windows.end())
            value = X11Element::window(*active);
        else
            value = X11Element::window(windows.front());
        return kAXErrorSuccess;
    }
    if (attribute == kAXParentAttribute) return kAXErrorNoValue;
    return kAXErrorAttributeUnsupported;
}

bool X11Accessibility::isDockOrDesktop(xcb_window_t window) {
    // Managed clients are known already; only other windows cost a request.
    for (const auto& c : x_.clients())
        if (c.window == window) return c.dockOrDesktop;
    auto types = x_.windowTypes(window);
    return contains(types, x_.ewmh()->_NET_WM_WINDOW_TYPE_DOCK) ||
           contains(types, x_.ewmh()->_NET_WM_WINDOW_TYPE_DESKTOP);
}

AXError X11Accessibility::readWindow(xcb_window_t window, const std::string& attribute,
                                     AXValue& value) {
    auto* ewmh = x_.ewmh();
    // These two need no separate check that the window exists, since frameOf() fails when it is
    // gone.
    if (attribute == kAXPositionAttribute || attribute == kAXSizeAttribute) {
        auto frame = frameOf(window);
        if (!frame) return kAXErrorInvalidUIElement;
        if (attribute == kAXPositionAttribute)
            value = frame->position;
        else
            value = frame->size;
        return kAXErrorSuccess;
    }
    // The turn's snapshot proves the window is there and is what a frame read uses next.
    if (attribute != kAXMinimizedAttribute && attribute != kAXFullScreenAttribute &&
        !snapshot(window))
        return kAXErrorInvalidUIElement;
    if (attribute == kAXRoleAttribute) {
        value = std::string(isDockOrDesktop(window) ? kUnknownRole : kAXWindowRole);
        return kAXErrorSuccess;
    }
    if (attribute == kAXParentAttribute) {
        auto pid = x_.pidOf(window);
        if (!pid) return kAXErrorNoValue;
        value = X11Element::application(*pid);
        return kAXErrorSuccess;
    }
    // Left out of the check above because windowState() makes the same one.
    if (attribute == kAXMinimizedAttribute || attribute == kAXFullScreenAttribute) {
        auto state = windowState(window);
        if (!state) return kAXErrorInvalidUIElement;
        // Either sign is enough: the hidden state in the EWMH list or the iconic flag.
        if (attribute == kAXMinimizedAttribute)
            value = contains(state->states, ewmh->_NET_WM_STATE_HIDDEN) || state->iconic;
        else
            value = contains(state->states, ewmh->_NET_WM_STATE_FULLSCREEN);
        return kAXErrorSuccess;
    }
    // The active window is main. An application with no active window has its first listed window
    // as main instead.
    if (attribute == kAXMainAttribute) {
        auto active = x_.activeWindow();
        if (active == window) {
            value = true;
            return kAXErrorSuccess;
        }
        auto pid = x_.pidOf(window);
        std::optional<xcb_window_t> top;
        bool appActive = false;
        for (const auto& c : x_.clients()) {
            // With no known pid every client is skipped, `top` stays empty and the window is not
            // main.
            if (!pid || c.pid != pid || c.dockOrDesktop) continue;
            if (!top) top = c.window;
            appActive = appActive || c.window == active;
        }
        // Take an application with windows A and B, listed in that order. While B is active, A
        // gives false; while another application is active, A gives true and B false.
        value = !appActive && top == window;
        return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
}

// The pointer leads into turnSnapshots_ and dies with forgetTurn(), so callers copy what they want
// to keep. A failed fetch is not stored, and the next read asks again.
const XConnection::WindowSnapshot* X11Accessibility::snapshot(xcb_window_t window) {
    if (auto it = turnSnapshots_.find(window); it != turnSnapshots_.end()) return &it->second;
    auto fresh = x_.windowSnapshot(window);
    if (!fresh) return nullptr;
    // One clearing task serves all the snapshots taken before it runs.
    if (!turnClearScheduled_) {
        turnClearScheduled_ = true;
        mainQueue_.async([this] { forgetTurn(); });
    }
    return &turnSnapshots_.insert_or_assign(window, std::move(*fresh)).first->second;
}

std::optional<XRect> X11Accessibility::visibleFrame(xcb_window_t window) {
    auto* s = snapshot(window);
    if (!s) return std::nullopt;
    return s->visibleFrame;
}

std::optional<XConnection::WindowState> X11Accessibility::windowState(xcb_window_t window) {
    auto* s = snapshot(window);
    if (!s) return std::nullopt;
    return s->state;
}

// Also called straight after a write, when the snapshots are out of date. A clearing task queued
// earlier still runs and may drop newer snapshots, which costs only another fetch.
void X11Accessibility::forgetTurn() {
    turnClearScheduled_ = false;
    turnSnapshots_.clear();
}

// Takes the origin off the root position: with origin (100, 0), a window at root (250, 40) is
// reported at (150, 40).
std::optional<X11Accessibility::Frame> X11Accessibility::frameOf(xcb_window_t window) {
    auto r = visibleFrame(window);
    if (!r) return std::nullopt;
    return Frame{Point{double(r->x - screens_.originX()), double(r->y - screens_.originY())},
                 Size{double(r->width), double(r->height)}};
}

// Only window elements can be written. Success means that the request was sent or queued, not that
// the window manager has carried it out.
AXError X11Accessibility::setAttributeValue(const AXElement& element, const std::string& attribute,
                                            const AXValue& value) {
    auto* e = dynamic_cast<X11Element*>(element.get());
    if (!e) return kAXErrorIllegalArgument;
    if (e->kind != X11Element::Kind::window) return kAXErrorAttributeUnsupported;
    const xcb_window_t window = e->client;
    auto* ewmh = x_.ewmh();
    if (attribute == kAXSizeAttribute) {
        auto* size = std::get_if<Size>(&value);
        if (!size) return kAXErrorIllegalArgument;
        // Reports a missing window now, because the later flush has no caller to tell.
        if (!windowState(window)) return kAXErrorInvalidUIElement;
        // Held back so that a position write before the flush can send both together: size 800x600
        // and then position (10, 20) make one request. A size on its own goes out from the flush.
        pendingSizes_[window] = *size;
        lastSizes_[window] = *size;
        // One flush covers the waiting sizes of all windows.
        if (!flushScheduled_) {
            flushScheduled_ = true;
            mainQueue_.async([this] { flushPendingSizes(); });
        }
        return kAXErrorSuccess;
    }
    if (attribute == kAXPositionAttribute) {
        auto* position = std::get_if<Point>(&value);
        if (!position) return kAXErrorIllegalArgument;
        std::optional<Size> size;
        if (auto it = pendingSizes_.find(window); it != pendingSizes_.end()) {
            size = it->second;
            // Taken out of the table so that the flush does not send this size a second time.
            pendingSizes_.erase(it);
        } else if (auto last = lastSizes_.find(window); last != lastSizes_.end()) {
            // Repeats the size last asked for, because the window manager may not have applied it
            // yet and the measured frame could still be the old one.
            size = last->second;
        }
        if (!size) {
            // No size was ever asked for here, so the current one is sent: a frame request always
            // carries both position and size.
            auto frame = frameOf(window);
            if (!frame) return kAXErrorInvalidUIElement;
            size = frame->size;
        }
        return writeFrame(window, *position, *size) ? kAXErrorSuccess : kAXErrorInvalidUIElement;
    }
    if (attribute == kAXMinimizedAttribute) {
        auto minimized = asBool(value);
        if (!minimized) return kAXErrorIllegalArgument;
        // Only restoring is supported; a request to minimise is refused.
        if (*minimized) return kAXErrorAttributeUnsupported;
        if (!windowState(window)) return kAXErrorInvalidUIElement;
        // Activating a window is how EWMH brings it back from minimised, so this asks for the
        // focus as well.
        xcb_ewmh_request_change_active_window(ewmh, x_.screenNumber(), window,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                              XCB_NONE);
        x_.flush();
        // The snapshot still holds the state from before the request.
        forgetTurn();
        return kAXErrorSuccess;
    }
    if (attribute == kAXFullScreenAttribute) {
        auto fullScreen = asBool(value);
        if (!fullScreen) return kAXErrorIllegalArgument;
        // Only leaving full screen is supported; a request to enter it is refused.
        if (*fullScreen) return kAXErrorAttributeUnsupported;
        if (!windowState(window)) return kAXErrorInvalidUIElement;
        xcb_ewmh_request_change_wm_state(ewmh, x_.screenNumber(), window, XCB_EWMH_WM_STATE_REMOVE,
                                         ewmh->_NET_WM_STATE_FULLSCREEN, XCB_NONE,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        x_.flush();
        forgetTurn();
        return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
}

void X11Accessibility::flushPendingSizes() {
    flushScheduled_ = false;
    // The loop works on its own copy while the member starts again empty. The clear() is needed
    // because a moved-from map has unspecified contents.
    auto pending = std::move(pendingSizes_);
    pendingSizes_.clear();
    for (const auto& [window, size] : pending) {
        // No position came for these sizes, so each window stays where it is now. A window that
        // has gone is skipped.
        if (auto frame = frameOf(window)) writeFrame(window, frame->position, size);
    }
    // Forget windows that are gone, so the table does not grow with every window ever moved.
    if (lastSizes_.size() > 64)
        std::erase_if(lastSizes_, [this](const auto& entry) { return !x_.exists(entry.first); });
}

// Takes the visible frame in callers' coordinates and requests the client geometry that produces
// it. False means that the window could not be read and nothing was sent.
bool X11Accessibility::writeFrame(xcb_window_t window, Point position, Size size) {
    auto* ewmh = x_.ewmh();
    xcb_connection_t* c = x_.raw();
    // The window's decorations and invisible borders as they are now: GTK changes its borders
    // with focus and tiling, and the window manager its own with state, so an earlier look (the
    // first write of a command, a moment before the second) may no longer hold. One round trip.
    std::optional<XConnection::WindowState> state = windowState(window);
    if (!state) return false;
    // A maximised window ignores moves on most window managers: leave that state first.
    if (contains(state->states, ewmh->_NET_WM_STATE_MAXIMIZED_VERT) ||
        contains(state->states, ewmh->_NET_WM_STATE_MAXIMIZED_HORZ)) {
        xcb_ewmh_request_change_wm_state(ewmh, x_.screenNumber(), window, XCB_EWMH_WM_STATE_REMOVE,
                                         ewmh->_NET_WM_STATE_MAXIMIZED_VERT,
                                         ewmh->_NET_WM_STATE_MAXIMIZED_HORZ,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    }
    // Extents change with the window's state: read now, never from an earlier look.
    const Extents d = state->frame;
    const Extents g = state->gtk;
    // The t values are the visible target in root coordinates, rounded to whole pixels; x, y, w
    // and h below are what the request has to carry.
    const int64_t tx = std::llround(position.x) + screens_.originX();
    const int64_t ty = std::llround(position.y) + screens_.originY();
    const int64_t tw = std::llround(size.width);
    const int64_t th = std::llround(size.height);
    // North-west gravity places the corner of the outer frame, so decorations change only the
    // size. With decorations of 1 left, right and bottom and 24 on top, a visible 800x600 at (10,
    // 20) is requested as 798x575 at (10, 20). With no decorations and client borders of 10 on
    // each side, it is requested as 820x620 at (0, 10).
    const int64_t x = tx - g.left;
    const int64_t y = ty - g.top;
    // A target smaller than the decorations would come out negative, and X does not accept a zero
    // width or height.
    const int64_t w = std::max<int64_t>(1, tw - d.left - d.right + g.left + g.right);
    const int64_t h = std::max<int64_t>(1, th - d.top - d.bottom + g.top + g.bottom);
    // Every request carries all four values: some managers grow a window on partial ones.
    xcb_ewmh_request_moveresize_window(
        ewmh, x_.screenNumber(), window, XCB_GRAVITY_NORTH_WEST, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
        static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
            XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y |
            XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT),
        static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
        static_cast<uint32_t>(h));
    xcb_flush(c);
    forgetTurn();
    // The keeper is given the visible target, not the requested geometry, because isAt() compares
    // visible frames. This line also runs when the keeper itself asks for the write, so written()
    // is then called from within its own callback.
    keeper_.written(window, XRect{static_cast<int32_t>(tx), static_cast<int32_t>(ty),
                                  static_cast<int32_t>(tw), static_cast<int32_t>(th)});
    // The no-operation request below is made for its sequence number, which shows where this write
    // stands in the connection's stream of requests.
    if (trace_ && diagnostic_) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "Kestro: frame 0x%x -> %lld,%lld %lldx%lld (request %lld,%lld %lldx%lld) "
                      "at request %u",
                      window, static_cast<long long>(tx), static_cast<long long>(ty),
                      static_cast<long long>(tw), static_cast<long long>(th),
                      static_cast<long long>(x), static_cast<long long>(y),
                      static_cast<long long>(w), static_cast<long long>(h),
                      xcb_no_operation(c).sequence);
        diagnostic_(line);
    }
    return true;
}

// Tells whether the window has reached the target, or nothing when it is gone. A size that falls
// short because of the client's own size hints counts as reached; otherwise a window that cannot
// take the exact size would never pass.
std::optional<bool> X11Accessibility::isAt(xcb_window_t window, const XRect& target) {
    xcb_connection_t* c = x_.raw();
    // Sent before the snapshot is fetched, so the hints need no separate wait.
    auto hintsCookie = xcb_icccm_get_wm_normal_hints(c, window);
    // Bypasses the turn's snapshots, since the answer must show the window as it is now.
    auto now = x_.windowSnapshot(window);
    xcb_size_hints_t hints{};
    // Collected before the check for a missing window, so the reply is not left waiting on the
    // connection.
    const bool haveHints = xcb_icccm_get_wm_normal_hints_reply(c, hintsCookie, &hints, nullptr);
    if (!now) return std::nullopt;
    const XRect& f = now->visibleFrame;
    // The position must match exactly; only the size has some leeway.
    if (f.x != target.x || f.y != target.y) return false;
    // Decorations and shadows apart, what the client itself gets.
    const Extents& d = now->state.frame;
    const Extents& g = now->state.gtk;
    // A limit of 0 means none. With a minimum of 200, a wish for 100 accepts only 200. With a step
    // of 10, a wish for 797 accepts 790, which is 7 short, but not 780, which is 17 short.
    auto fits = [](int64_t got, int64_t want, int64_t min, int64_t max, int64_t step) {
        if (got == want) return true;
        if (min > 0 && want < min) return got == min;
        if (max > 0 && want > max) return got == max;
        // Terminals and the like take whole character cells, rounded down.
        return step > 1 && got < want && want - got < step;
    };
    // Turns a visible size back into a client size, the same sum as in writeFrame(). It comes off
    // both the actual and the wanted size, so it matters only against the minimum and maximum,
    // which apply to the client.
    const int64_t border = d.left + d.right - g.left - g.right;
    const int64_t borderY = d.top + d.bottom - g.top - g.bottom;
    // A hint field means something only if its flag is set; otherwise the neutral 0 or 1 is passed
    // instead.
    const bool sized = haveHints && (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE);
    const bool capped = haveHints && (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE);
    const bool stepped = haveHints && (hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC);
    return fits(f.width - border, target.width - border, sized ? hints.min_width : 0,
                capped ? hints.max_width : 0, stepped ? hints.width_inc : 1) &&
           fits(f.height - borderY, target.height - borderY, sized ? hints.min_height : 0,
                capped ? hints.max_height : 0, stepped ? hints.height_inc : 1);
}

// Walks from the root down to the window under the point. A managed client on the way is returned
// as a window; a hit on its frame gives a decoration that remembers the client.
AXError X11Accessibility::copyElementAtPosition(const AXElement& systemWide, float x, float y,
                                                AXElement& element) {
    auto* e = dynamic_cast<X11Element*>(systemWide.get());
    if (!e || e->kind != X11Element::Kind::systemWide) return kAXErrorIllegalArgument;
    xcb_connection_t* c = x_.raw();
    const xcb_window_t root = x_.root();
    // Rounds down rather than towards zero, so -0.5 falls in pixel -1 and not in pixel 0.
    const int32_t rx = static_cast<int32_t>(std::floor(x)) + screens_.originX();
    const int32_t ry = static_cast<int32_t>(std::floor(y)) + screens_.originY();

    // The server says which window is under the point, one level at a time: it passes over
    // input-transparent windows (the snap preview) by itself and keeps override-redirect ones,
    // which fluxbox and icewm use for the frames of managed windows. Each level asks for the next
    // child and for WM_STATE of the current window together: one round trip per level.
    xcb_window_t current = root;
    // The first window below the root, which is the outermost frame; the search for a client
    // starts there if the walk meets none.
    xcb_window_t top = XCB_NONE;
    for (int depth = 0; depth < kMaxFrameDepth; ++depth) {
        auto stepCookie = xcb_translate_coordinates(c, root, current, static_cast<int16_t>(rx),
                                                    static_cast<int16_t>(ry));
        std::optional<xcb_get_property_cookie_t> stateCookie;
        if (current != root)
            stateCookie =
                xcb_get_property(c, 0, current, x_.wmState(), XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
        // Both replies are collected before the loop can end, so neither is left waiting on the
        // connection.
        auto step = fetchReply<xcb_translate_coordinates_reply_t>(
            c, xcb_translate_coordinates_reply, stepCookie);
        if (stateCookie) {
            auto state =
                fetchReply<xcb_get_property_reply_t>(c, xcb_get_property_reply, *stateCookie);
            // Window managers set WM_STATE on the clients they manage. The request reads no data,
            // but the reply still gives the type, and XCB_NONE means that the property is absent.
            if (state && state->type != XCB_NONE) {
                element = X11Element::window(current);
                return kAXErrorSuccess;
            }
        }
        // No child lies under the point, so `current` is the deepest window there.
        if (!step || step->child == XCB_NONE) break;
        current = step->child;
        if (top == XCB_NONE) top = current;
    }
    if (top == XCB_NONE) return kAXErrorNoValue;
    // Over a title bar or border: the walk ended on a decoration window of the frame, beside the
    // client rather than above it.
    auto client = clientBelow(top);
    // Nothing managed is inside, as with a menu or tooltip that an application puts up by itself.
    if (!client) return kAXErrorNoValue;
    element = X11Element::decoration(current, *client);
    return kAXErrorSuccess;
}

// Searches breadth first, so the client nearest to the frame wins. All requests of a level go out
// before the first reply is read, which keeps a wide level to about one round trip. For a frame
// holding a title bar and a container with the client inside, the levels are the frame, then those
// two, then the client.
std::optional<xcb_window_t> X11Accessibility::clientBelow(xcb_window_t frame) {
    xcb_connection_t* c = x_.raw();
    std::vector<xcb_window_t> level{frame};
    for (int depth = 0; !level.empty() && depth < kMaxFrameDepth; ++depth) {
        std::vector<std::pair<xcb_get_property_cookie_t, xcb_query_tree_cookie_t>> cookies;
        for (xcb_window_t w : level)
            cookies.push_back(
                {xcb_get_property(c, 0, w, x_.wmState(), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                 xcb_query_tree(c, w)});
        std::optional<xcb_window_t> found;
        std::vector<xcb_window_t> next;
        for (size_t i = 0; i < level.size(); ++i) {
            auto state =
                fetchReply<xcb_get_property_reply_t>(c, xcb_get_property_reply, cookies[i].first);
            auto tree =
                fetchReply<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, cookies[i].second);
            // The loop goes on after a find, so the remaining replies of this level are still
            // collected.
            if (!found && state && state->type != XCB_NONE) found = level[i];
            // A window destroyed in the meantime gives no reply and adds no children.
            if (tree) {
                auto* kids = xcb_query_tree_children(tree.get());
                next.insert(next.end(), kids, kids + xcb_query_tree_children_length(tree.get()));
            }
        }
        if (found) return found;
        level = std::move(next);
    }
    return std::nullopt;
}

AXError X11Accessibility::getPid(const AXElement& element, int32_t& pid) {
    auto* e = dynamic_cast<X11Element*>(element.get());
    if (!e) return kAXErrorIllegalArgument;
    switch (e->kind) {
        case X11Element::Kind::systemWide:
            // The system-wide element belongs to no single process.
            return kAXErrorIllegalArgument;
        case X11Element::Kind::application:
            pid = e->pid;
            return kAXErrorSuccess;
        case X11Element::Kind::window:
        case X11Element::Kind::decoration: {
            auto owner = x_.pidOf(e->client);
            // Tells a window that has no known pid from one that no longer exists.
            if (!owner) return x_.exists(e->client) ? kAXErrorNoValue : kAXErrorInvalidUIElement;
            pid = *owner;
            return kAXErrorSuccess;
        }
    }
    return kAXErrorFailure;
}

// Moves and state changes are requests that a window manager must carry out, so the answer is
// whether one is running.
bool X11Accessibility::isProcessTrusted() {
    return x_.windowManagerRunning();
}

// Prompting only informs the user: the result is the one found at the start, and nothing waits for
// a window manager to appear.
bool X11Accessibility::isProcessTrustedWithOptions(bool prompt) {
    const bool trusted = isProcessTrusted();
    if (trusted || !prompt) return trusted;
    const std::string message =
        promptText_ ? promptText_()
                    : "Window control needs a window manager that follows EWMH (openbox, xfwm4, "
                      "KWin, Mutter...); none is running on this display.";
    if (diagnostic_) diagnostic_("Kestro: no EWMH window manager is running");
    // The system log gets the message only if the desktop notification could not be started.
    if (!ProcessLauncher::spawn("notify-send", {"--app-name=Kestro", "Kestro", message}))
        systemLog_("Kestro: " + message);
    return trusted;
}

}  // namespace kestro
