/*
 * Finds kestro's windows and settings controls through the X server and the program's log, so
 * tests can aim clicks at them. Window lookup filters the rig's client list by process, class,
 * visibility and both titles. Control lookup parses traced positions from the log, then adds the
 * window's current root position. The functions keep no state of their own, so each call reflects
 * the server and log at that moment.
 */
#include "KestroWindows.h"

#include <cstdlib>
#include <regex>

namespace kestro::x11test {

std::string textProperty(X11Rig& rig, xcb_window_t window, const std::string& name) {
    xcb_connection_t* c = rig.connection();
    // The length 1024 counts 32-bit units, so at most 4096 bytes come back.
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, rig.atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    if (!reply) return {};
    // The property value has no guaranteed terminating NUL, so its length is passed explicitly.
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                     xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
}

xcb_window_t kestroWindowTitled(X11Rig& rig, const std::string& title) {
    for (xcb_window_t w : rig.clientList()) {
        auto owner = rig.cardinals(w, "_NET_WM_PID");
        auto cls = rig.wmClass(w);
        // rfind with position 0 matches only at the start, making this a prefix test.
        if (owner.empty() || owner[0] != static_cast<uint32_t>(rig.kestro().pid()) || !cls ||
            cls->rfind("kestro/", 0) != 0 || !rig.isViewable(w))
            continue;
        if (textProperty(rig, w, "_NET_WM_NAME") == title &&
            textProperty(rig, w, "WM_NAME") == title)
            return w;
    }
    return XCB_NONE;
}

std::pair<int, std::optional<Frame>> tracedControl(X11Rig& rig, const std::string& control) {
    const std::regex pattern("Kestro: settings control " + control +
                             " at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)");
    const std::string log = rig.kestroLog();
    int count = 0;
    std::optional<Frame> last;
    // Later matches overwrite earlier ones, so the newest report wins.
    for (auto it = std::sregex_iterator(log.begin(), log.end(), pattern);
         it != std::sregex_iterator(); ++it, ++count)
        last = Frame{std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]),
                     std::stoi((*it)[4])};
    return {count, last};
}

std::optional<std::pair<int, int>> controlMiddle(X11Rig& rig, xcb_window_t window,
                                                 const std::string& control) {
    const auto place = tracedControl(rig, control).second;
    if (!place) return std::nullopt;
    xcb_connection_t* c = rig.connection();
    auto* origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, rig.root(), 0, 0), nullptr);
    if (!origin) return std::nullopt;
    // Integer division rounds down: origin 100, x 20 and width 31 give 100 + 20 + 15 = 135.
    std::pair<int, int> middle{origin->dst_x + place->x + place->width / 2,
                               origin->dst_y + place->y + place->height / 2};
    std::free(origin);
    return middle;
}

}  // namespace kestro::x11test
