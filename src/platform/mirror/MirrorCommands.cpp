/*
 * Builds the JSON text of each command the compositor's side carries out, with "op" naming the
 * command. The functions keep no state and send nothing; their callers queue or deliver the text.
 */
#include "platform/mirror/MirrorCommands.h"

#include <nlohmann/json.hpp>

namespace kestro::MirrorCommands {

namespace {

using nlohmann::json;

// Takes the command by value, so callers can pass a temporary and get it back with the four frame
// keys added beside its own.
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

std::string shortcuts(const std::vector<std::pair<std::string, std::string>>& namesAndTexts) {
    json list = json::array();
    for (const auto& [name, text] : namesAndTexts) list.push_back({{"name", name}, {"text", text}});
    return json{{"op", "shortcuts"}, {"list", list}}.dump();
}

std::string prepared(long long version, const std::vector<Prepared>& answers) {
    // Starts as an object so that no answers gives {} and not null. Answers are keyed by shortcut,
    // so a later one for the same shortcut replaces the earlier.
    json table = json::object();
    for (const auto& a : answers) table[a.shortcut] = withFrame({{"id", a.windowId}}, a.frame);
    return json{{"op", "prepared"}, {"version", version}, {"answers", table}}.dump();
}

// Leaves "answers" out altogether, which sets it apart from an empty table.
std::string prepared(long long version) {
    return json{{"op", "prepared"}, {"version", version}}.dump();
}

}  // namespace kestro::MirrorCommands
