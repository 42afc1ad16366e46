/*
 * Turns a JSON report of the desktop into a snapshot of outputs, windows, active window and
 * cursor, and answers lookups on it. Parsing refuses a report whose outer shape is wrong, but lets
 * single fields fall back to defaults, since the small readers return zero, empty or false for a
 * missing or mistyped value. The lookups return pointers into the snapshot's own window list, so
 * these hold only while that list lives and is unchanged.
 */
#include "platform/mirror/DesktopMirror.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace kestro {

namespace {

using nlohmann::json;

// Out of range reads as the nearest int (a double beyond it would not convert at all).
int number(const json& j) {
    if (!j.is_number()) return 0;
    const double value = j.get<double>();
    // The cast drops the fraction: 10.9 gives 10 and -10.9 gives -10, while 3e9 stops at
    // 2147483647.
    return static_cast<int>(std::clamp<double>(value, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

// [x, y, width, height]; compositors report logical pixels, rounded here for the integer space.
MirrorRect rect(const json& j) {
    if (!j.is_array() || j.size() != 4) return {};
    return {number(j[0]), number(j[1]), number(j[2]), number(j[3])};
}

std::string text(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

DesktopMirror::Kind kind(const std::string& name) {
    if (name == "normal") return DesktopMirror::Kind::normal;
    if (name == "dock") return DesktopMirror::Kind::dock;
    if (name == "desktop") return DesktopMirror::Kind::desktop;
    // A missing kind arrives here as an empty string and ends up as other, like an unknown name.
    return DesktopMirror::Kind::other;
}

}  // namespace

std::optional<DesktopMirror> DesktopMirror::parse(const std::string& text_, std::string* why) {
    auto refuse = [why](std::string reason) -> std::optional<DesktopMirror> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    // Checked before parsing, so an oversized report costs no parse.
    if (text_.size() > kMaxReportSize)
        return refuse(std::to_string(text_.size()) + " bytes, more than the " +
                      std::to_string(kMaxReportSize) + " a report may have");
    // With exceptions off, bad input comes back as a discarded value instead of a throw.
    const json j = json::parse(text_, nullptr, false);
    if (j.is_discarded()) return refuse("not JSON");
    if (!j.is_object()) return refuse("not a JSON object");
    // A desktop has at least one output: a report without one is not a view of it.
    const auto outputs = j.find("outputs");
    if (outputs == j.end() || !outputs->is_array() || outputs->empty())
        return refuse("no list of outputs");
    const auto windows = j.find("windows");
    if (windows == j.end() || !windows->is_array()) return refuse("no list of windows");
    DesktopMirror state;
    for (const auto& o : *outputs) {
        // One output that is not an object refuses the whole report, while such a window below is
        // merely left out.
        if (!o.is_object()) return refuse("an output that is not an object");
        state.outputs.push_back(
            {text(o, "name"), rect(o.value("geometry", json())), rect(o.value("area", json()))});
    }
    for (const auto& w : *windows) {
        if (!w.is_object()) continue;
        Window window;
        window.id = text(w, "id");
        // A window without an id could not be looked up through window(), which gives null for an
        // empty one.
        if (window.id.empty()) continue;
        if (auto pid = w.find("pid"); pid != w.end()) window.pid = number(*pid);
        window.desktopFile = text(w, "desktopFile");
        window.resourceClass = text(w, "class");
        window.caption = text(w, "caption");
        window.frame = rect(w.value("frame", json()));
        window.kind = kind(text(w, "kind"));
        window.minimized = flag(w, "minimized");
        window.fullScreen = flag(w, "fullScreen");
        window.wayland = flag(w, "wayland");
        state.windows.push_back(std::move(window));
    }
    state.active = text(j, "active");
    if (auto it = j.find("activeOutput"); it != j.end()) state.activeOutput = number(*it);
    if (auto it = j.find("cursor"); it != j.end() && it->is_array() && it->size() == 2) {
        state.cursorX = number((*it)[0]);
        state.cursorY = number((*it)[1]);
    }
    // A fractional or quoted version leaves the default in place.
    if (auto it = j.find("version"); it != j.end() && it->is_number_integer())
        state.version = it->get<long long>();
    return state;
}

const DesktopMirror::Window* DesktopMirror::window(const std::string& id) const {
    if (id.empty()) return nullptr;
    for (const auto& w : windows)
        if (w.id == id) return &w;
    return nullptr;
}

const DesktopMirror::Window* DesktopMirror::windowAt(double x, double y) const {
    // Searched from the back, so where frames overlap the window listed last wins; minimized ones
    // are passed over.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (!it->minimized && it->frame.contains(x, y)) return &*it;
    return nullptr;
}

std::string applicationIdentifier(const DesktopMirror::Window& window) {
    const std::string suffix = ".desktop";
    std::string name = window.desktopFile;
    // Strictly longer, so a name that is nothing but the suffix stays whole: "editor.desktop"
    // becomes "editor", ".desktop" is kept.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    // The class stands in when the report names no desktop file.
    return name.empty() ? window.resourceClass : name;
}

}  // namespace kestro
