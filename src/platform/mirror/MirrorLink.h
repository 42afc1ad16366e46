#pragma once

#include <string>

#include "platform/mirror/DesktopMirror.h"

namespace kestro {

// A user's interactive move of a window, as the compositor's side reports it.
enum class MovePhase { started, stepped, finished };

// What the mirror's services need of a backend that mirrors the desktop from the compositor's
// side (a KWin script, a GNOME Shell extension): the last snapshot it reported, whether it is
// there at all, and the few writes it carries out. Writes of one turn of the main loop leave
// together; `wake` asks for that turn's end even when nothing was queued yet.
class MirrorLink {
public:
    virtual ~MirrorLink() = default;

    virtual const DesktopMirror& state() const = 0;
    virtual bool connected() const = 0;
    virtual void wake() = 0;
    // One command for the compositor's side, as MirrorCommands writes it; it leaves with the
    // others of this turn.
    virtual void queue(std::string commandJson) = 0;

    void setFrame(const std::string& windowId, const MirrorRect& frame);
    void unminimize(const std::string& windowId);
    void unfullscreen(const std::string& windowId);
    // The drag preview, drawn by the compositor's side.
    void showOutline(const MirrorRect& frame);
    void hideOutline();
};

}  // namespace kestro
