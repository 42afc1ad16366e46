#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/MainQueue.h"
#include "platform/x11/X11FrameKeeper.h"
#include "platform/x11/XConnection.h"

namespace kestro {

class X11Screens;

// Window access over EWMH. Positions are in top-left coordinates relative to the primary
// monitor; a window's frame is what the user sees of it (server-side decorations in, client-side
// shadows out). Writes go to the window manager as one complete _NET_MOVERESIZE_WINDOW.
class X11Accessibility : public Accessibility {
public:
    using Log = std::function<void(const std::string&)>;

    X11Accessibility(XConnection& x, X11Screens& screens, MainQueue& mainQueue, Log systemLog,
                     Log diagnostic);

    AXElement createSystemWide() override;
    AXElement createApplication(int32_t pid) override;
    AXError copyAttributeValue(const AXElement& element, const std::string& attribute,
                               AXValue& value) override;
    AXError setAttributeValue(const AXElement& element, const std::string& attribute,
                              const AXValue& value) override;
    AXError copyElementAtPosition(const AXElement& systemWide, float x, float y,
                                  AXElement& element) override;
    AXError getPid(const AXElement& element, int32_t& pid) override;
    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(bool prompt) override;
    // The words of the notification that says window control is missing, in the interface
    // language; English until set.
    void setPromptText(std::function<std::string()> text) { promptText_ = std::move(text); }

    // The logical left button went down or up: a drag's result is kept where it was sent.
    void buttonPressed() { keeper_.buttonPressed(); }
    void buttonReleased() { keeper_.buttonReleased(); }

private:
    struct Frame {
        Point position;
        Size size;
    };

    AXError readSystemWide(const std::string& attribute, AXValue& value);
    AXError readApplication(int32_t pid, const std::string& attribute, AXValue& value);
    AXError readWindow(xcb_window_t window, const std::string& attribute, AXValue& value);
    std::optional<Frame> frameOf(xcb_window_t window);
    // A window's frame and states, read together once per main-loop turn: a command reads them
    // several times in a row, and nothing can change them in between but our own requests.
    const XConnection::WindowSnapshot* snapshot(xcb_window_t window);
    std::optional<XRect> visibleFrame(xcb_window_t window);
    std::optional<XConnection::WindowState> windowState(xcb_window_t window);
    void forgetTurn();
    bool isDockOrDesktop(xcb_window_t window);
    // False when the window is gone.
    bool writeFrame(xcb_window_t window, Point position, Size size);
    // Whether the window's visible frame is at `target`, or as near as its size hints let the
    // window manager put it; none when the window is gone.
    std::optional<bool> isAt(xcb_window_t window, const XRect& target);
    void flushPendingSizes();
    std::optional<xcb_window_t> clientBelow(xcb_window_t frame);

    XConnection& x_;
    X11Screens& screens_;
    MainQueue& mainQueue_;
    Log systemLog_;
    Log diagnostic_;
    std::function<std::string()> promptText_;
    bool trace_ = false;

    // The app writes the size, then the position: the size waits here until the position comes
    // (or the main loop turns), so the window manager gets one complete request.
    std::map<xcb_window_t, Size> pendingSizes_;
    bool flushScheduled_ = false;
    std::map<xcb_window_t, XConnection::WindowSnapshot> turnSnapshots_;
    bool turnClearScheduled_ = false;

    // The size each window was last asked to take, for position-only writes.
    std::map<xcb_window_t, Size> lastSizes_;

    X11FrameKeeper keeper_;
};

}  // namespace kestro
