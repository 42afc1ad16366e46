/*
 * Converts the snapshot's outputs, work areas and pointer from top-left to bottom-left coordinates
 * based on the primary output. Every call computes them anew, so nothing here goes stale.
 */
#include "platform/mirror/MirrorScreens.h"

#include "platform/mirror/MirrorLink.h"

namespace kestro {

namespace {

// The compositor's top-left space to the app's bottom-left space of the primary output.
Rect flip(const MirrorRect& r, const DesktopMirror& state, double primaryHeight) {
    // Subtracting the height makes y the bottom edge: on a 1080 high primary output, a work area
    // at y = 30 and 1050 high gets y = 0.
    return Rect(r.x - state.originX(), primaryHeight - (r.y - state.originY()) - r.height, r.width,
                r.height);
}

double primaryHeight(const DesktopMirror& state) {
    return state.outputs.empty() ? 0 : state.outputs.front().geometry.height;
}

}  // namespace

std::vector<Screen> MirrorScreens::screens() const {
    const auto& state = session_.state();
    const double height = primaryHeight(state);
    std::vector<Screen> list;
    for (const auto& o : state.outputs)
        list.push_back({o.name, flip(o.geometry, state, height), flip(o.workArea, state, height)});
    return list;
}

std::optional<Screen> MirrorScreens::mainScreen() const {
    auto list = screens();
    if (list.empty()) return std::nullopt;
    // A negative index becomes a huge size_t, so it falls back to the primary output like one past
    // the end.
    const auto index = static_cast<size_t>(session_.state().activeOutput);
    return index < list.size() ? list[index] : list.front();
}

Point MirrorScreens::mouseLocation() const {
    const auto& state = session_.state();
    return {state.cursorX - state.originX(),
            primaryHeight(state) - (state.cursorY - state.originY())};
}

}  // namespace kestro
