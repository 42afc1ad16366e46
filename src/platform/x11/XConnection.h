#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

// Left, right, top and bottom margins of a window, as in _NET_FRAME_EXTENTS.
struct Extents {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// A window's rectangle in root coordinates.
struct XRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The backend's own XCB connection (Qt keeps its connection for the interface) with the EWMH
// atoms and the property reads every service needs. Every read checks its reply: a window that
// vanished yields std::nullopt, never an error in the event queue. What only changes with a
// notice on the root (the active window, the client list, who owns a client, the window manager)
// is kept until that notice comes, so a command costs few round trips.
class XConnection {
public:
    // A connection of its own to the display in DISPLAY; check ok().
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // Drops the answers an event makes stale; sees every event before the services do.
    void handleEvent(const xcb_generic_event_t& event);

    xcb_connection_t* raw() const { return connection_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    xcb_window_t root() const { return root_; }
    int screenNumber() const { return screenNumber_; }
    bool ok() const { return ok_; }

    xcb_atom_t wmState() const { return wmState_; }
    xcb_atom_t gtkFrameExtents() const { return gtkFrameExtents_; }
    xcb_atom_t intern(const char* name);
    // In UTF-8.
    std::string atomName(xcb_atom_t atom);

    // 32-bit items of a property of any type; none when absent or the window is gone.
    // Reads at most `longs` values: enough for any property but the client lists.
    std::optional<std::vector<uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property,
                                                   uint32_t longs = 1024);

    std::optional<xcb_window_t> activeWindow();
    // Managed clients, bottom first.
    std::vector<xcb_window_t> clientListStacking();
    // The owning process: the X resource extension first, then _NET_WM_PID. None when the
    // window is gone or names no process.
    std::optional<int32_t> pidOf(xcb_window_t window);
    std::vector<std::optional<int32_t>> pidsOf(const std::vector<xcb_window_t>& windows);

    struct Client {
        xcb_window_t window = XCB_NONE;
        std::optional<int32_t> pid;
        bool dockOrDesktop = false;  // panels and desktop backgrounds are not windows to lay out
    };
    // Managed clients, top first. Kept until the list changes; then only new windows are
    // looked up.
    std::vector<Client> clients();
    // Whether the list changed since it was last read: a service may read it ahead of need.
    bool clientsStale() const { return !clients_.has_value(); }
    // The class part of WM_CLASS (else its instance part) in UTF-8; none when it is absent, empty
    // or absurdly long.
    std::optional<std::string> windowClass(xcb_window_t window);
    // The instance part of WM_CLASS in UTF-8 (read each time: only names need it).
    std::optional<std::string> windowInstance(xcb_window_t window);
    std::vector<xcb_atom_t> windowTypes(xcb_window_t window);

    // A window's states and decorations, everything a frame write or a state read needs.
    struct WindowState {
        std::vector<xcb_atom_t> states;
        bool iconic = false;
        Extents frame;
        Extents gtk;
    };
    struct WindowSnapshot {
        WindowState state;
        // What the user sees of the client: its rectangle grown by the window manager's
        // decorations and shrunk by client-side shadows.
        XRect visibleFrame;
    };
    // Both in one round trip; none when the window is gone.
    std::optional<WindowSnapshot> windowSnapshot(xcb_window_t window);

    bool exists(xcb_window_t window);

    // Whether an EWMH window manager answers on the root's _NET_SUPPORTING_WM_CHECK.
    bool windowManagerRunning();

    // Adds event bits to this client's selection on `window`, keeping the bits already there.
    // Returns the mask that was selected before.
    std::optional<uint32_t> addEventMask(xcb_window_t window, uint32_t mask);

    void flush() { xcb_flush(connection_); }

private:
    xcb_connection_t* connection_;
    xcb_ewmh_connection_t ewmh_{};
    xcb_window_t root_ = XCB_NONE;
    int screenNumber_ = 0;
    bool ok_ = false;

    std::vector<std::optional<int32_t>> lookUpPids(const std::vector<xcb_window_t>& windows);
    std::vector<Client> lookUpClients();
    std::optional<std::string> lookUpClass(xcb_window_t window);
    bool hasRes_ = false;

    std::optional<std::optional<xcb_window_t>> active_;
    std::optional<std::vector<Client>> clients_;
    std::map<xcb_window_t, int32_t> pids_;
    std::map<xcb_window_t, std::string> classes_;
    // Whether each listed client is a dock or a desktop.
    std::map<xcb_window_t, bool> types_;
    bool listChanged_ = true;
    std::optional<bool> windowManagerRunning_;
    xcb_window_t watchedCheckWindow_ = XCB_NONE;
    xcb_atom_t wmState_ = XCB_NONE;
    xcb_atom_t gtkFrameExtents_ = XCB_NONE;
};

}  // namespace kestro
