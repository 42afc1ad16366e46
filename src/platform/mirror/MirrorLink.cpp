/*
 * Turns each window or outline request into command text through MirrorCommands and hands it to
 * the backend's queue. Nothing here checks the connection or the window id, so callers do that
 * first where it matters.
 */
#include "platform/mirror/MirrorLink.h"

#include "platform/mirror/MirrorCommands.h"

namespace kestro {

void MirrorLink::setFrame(const std::string& windowId, const MirrorRect& frame) {
    queue(MirrorCommands::frame(windowId, frame));
}

void MirrorLink::unminimize(const std::string& windowId) {
    queue(MirrorCommands::unminimize(windowId));
}

void MirrorLink::unfullscreen(const std::string& windowId) {
    queue(MirrorCommands::unfullscreen(windowId));
}

void MirrorLink::showOutline(const MirrorRect& frame) {
    queue(MirrorCommands::outline(frame));
}

void MirrorLink::hideOutline() {
    queue(MirrorCommands::hideOutline());
}

}  // namespace kestro
