#include "platform/mirror/DesktopMirror.h"

#include <nlohmann/json.hpp>

namespace kestro {

namespace {

using nlohmann::json;

int number(const json& j) {
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_number()) return static_cast<int>(j.get<double>());
    return 0;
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
    return DesktopMirror::Kind::other;
}

}  // namespace

std::optional<DesktopMirror> DesktopMirror::parse(const std::string& text_) {
    const json j = json::parse(text_, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    DesktopMirror state;
    if (auto it = j.find("outputs"); it != j.end() && it->is_array()) {
        for (const auto& o : *it) {
            if (!o.is_object()) continue;
            state.outputs.push_back({text(o, "name"), rect(o.value("geometry", json())),
                                     rect(o.value("area", json()))});
        }
    }
    if (auto it = j.find("windows"); it != j.end() && it->is_array()) {
        for (const auto& w : *it) {
            if (!w.is_object()) continue;
            Window window;
            window.id = text(w, "id");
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
    }
    state.active = text(j, "active");
    if (auto it = j.find("activeOutput"); it != j.end()) state.activeOutput = number(*it);
    if (auto it = j.find("cursor"); it != j.end() && it->is_array() && it->size() == 2) {
        state.cursorX = number((*it)[0]);
        state.cursorY = number((*it)[1]);
    }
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
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (!it->minimized && it->frame.contains(x, y)) return &*it;
    return nullptr;
}

std::string applicationIdentifier(const DesktopMirror::Window& window) {
    const std::string suffix = ".desktop";
    std::string name = window.desktopFile;
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name.empty() ? window.resourceClass : name;
}

}  // namespace kestro
