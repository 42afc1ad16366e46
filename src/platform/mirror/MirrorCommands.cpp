#include "platform/mirror/MirrorCommands.h"

#include <nlohmann/json.hpp>

namespace kestro::MirrorCommands {

namespace {

using nlohmann::json;

json withFrame(json command, const MirrorRect& frame) {
    command["x"] = frame.x;
    command["y"] = frame.y;
    command["width"] = frame.width;
    command["height"] = frame.height;
    return command;
}

}  // namespace

std::string frame(const std::string& windowId, const MirrorRect& rect) {
    return withFrame({{"op", "frame"}, {"id", windowId}}, rect).dump();
}

std::string unminimize(const std::string& windowId) {
    return json{{"op", "unminimize"}, {"id", windowId}}.dump();
}

std::string unfullscreen(const std::string& windowId) {
    return json{{"op", "unfullscreen"}, {"id", windowId}}.dump();
}

std::string outline(const MirrorRect& rect) {
    return withFrame({{"op", "outline"}}, rect).dump();
}

std::string hideOutline() {
    return json{{"op", "hideOutline"}}.dump();
}

}  // namespace kestro::MirrorCommands
