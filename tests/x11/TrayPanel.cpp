/*
 * Runs a tint2 panel as a child process and looks at it from outside, through X requests on the
 * rig's connection. start() writes the configuration and returns once the tray selection has an
 * owner; icon() and openMenu() then walk the window tree and give frames in root coordinates. The
 * pixel counters and click() take such root coordinates, so a frame has to be fetched again once
 * its window has moved. Input goes through xdotool, one process for each call. A window can vanish
 * between two requests, so the helpers turn a missing reply into false or an empty value.
 */
#include "TrayPanel.h"

#include <cstdlib>
#include <deque>
#include <fstream>

namespace kestro::x11test {

namespace {

// Owns one reply, which xcb allocates with malloc and leaves to the caller to free. It has to stay
// where it is built: a copy would free the same pointer a second time.
template <class T>
struct Freed {
    T* p;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// The viewable state also needs every ancestor to be mapped, so a mapped window inside a hidden
// one gives false. `overrideRedirect` is written only when a reply came, so the caller sets it
// beforehand.
bool viewable(xcb_connection_t* c, xcb_window_t w, bool* overrideRedirect = nullptr) {
    Freed<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr)};
    if (!a) return false;
    if (overrideRedirect) *overrideRedirect = a->override_redirect;
    return a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The geometry reply places a window relative to its parent, so only the size is taken from it;
// the position comes from translating the window's own origin to the root. A window at (4, 2) in a
// borderless panel at (0, 570) gives (4, 572).
std::optional<Frame> rootFrame(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)};
    if (!g) return std::nullopt;
    Freed<xcb_translate_coordinates_reply_t> t{
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr)};
    if (!t) return std::nullopt;
    return Frame{t->dst_x, t->dst_y, g->width, g->height};
}

// For a property that is not set the server answers with type None, so the type alone decides. A
// property that is set but empty still counts.
bool hasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr)};
    return r && r->type != XCB_NONE;
}

// The list lies inside the reply, which is freed on return, so it is copied out. The server gives
// it in stacking order, the bottom window first.
std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t w) {
    Freed<xcb_query_tree_reply_t> t{xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)};
    if (!t) return {};
    auto* v = xcb_query_tree_children(t.p);
    return std::vector<xcb_window_t>(v, v + xcb_query_tree_children_length(t.p));
}

// What the screen shows in `area`, four bytes a pixel (blue, green, red, unused); empty when the
// server gives less than the whole area.
std::vector<uint8_t> screenPixels(xcb_connection_t* c, xcb_window_t root, const Frame& area) {
    Freed<xcb_get_image_reply_t> image{xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(area.x),
                      static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                      static_cast<uint16_t>(area.height), ~0u),
        nullptr)};
    // With 32 bits a pixel the rows need no padding, so pixel i starts at byte 4 * i: a 22 x 22
    // area takes 1936 bytes.
    const int size = area.width * area.height * 4;
    if (!image || xcb_get_image_data_length(image.p) < size) return {};
    const uint8_t* data = xcb_get_image_data(image.p);
    return std::vector<uint8_t>(data, data + size);
}

}  // namespace

// Returns true once the tray selection has an owner, at most about ten seconds after the start; on
// failure error() holds the reason. The rig's server must be running, since the display name and
// the connection come from it.
bool TrayPanel::start(int height, int iconSize) {
    const auto config = rig_.directory() / "tint2rc";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before tint2 is started to read it.
    std::ofstream(config) << "panel_items = S\n"
                          << "panel_position = bottom center horizontal\n"
                          << "panel_size = 100% " << height << "\n"
                          << "panel_background_id = 0\n"
                          << "strut_policy = follow_size\n"
                          << "systray_padding = 4 2 4\n"
                          << "systray_icon_size = " << iconSize << "\n"
                          << "systray_sort = ascending\n";
    ChildProcess::Options o;
    o.argv = {"tint2", "-c", config.string()};
    o.environment = std::vector<std::string>{
        "DISPLAY=" + rig_.display(), "HOME=" + rig_.directory().string(),
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    o.stderrPath = rig_.directory() / "tint2.err";
    panel_ = ChildProcess(std::move(o));
    if (!panel_.started()) {
        error_ = panel_.startError();
        return false;
    }
    xcb_connection_t* c = rig_.connection();
    // The selection for screen 0. Owning it is how a tray host announces itself, so icons can ask
    // to be docked from then on.
    const xcb_atom_t selection = rig_.atom("_NET_SYSTEM_TRAY_S0");
    const bool owned = waitUntil(
        [&] {
            Freed<xcb_get_selection_owner_reply_t> r{
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr)};
            return r && r->owner != XCB_NONE;
        },
        10s);
    if (!owned) error_ = "tint2 did not take the tray: " + panel_.readStderr();
    return owned;
}

std::optional<Frame> TrayPanel::icon() {
    xcb_connection_t* c = rig_.connection();
    const xcb_atom_t xembed = rig_.atom("_XEMBED_INFO");
    // Qt puts _XEMBED_INFO on its ordinary windows too; those the window manager took on carry
    // WM_STATE, an embedded icon never does.
    const xcb_atom_t wmState = rig_.atom("WM_STATE");
    // Breadth first below the top-level windows: an embedded icon is never a child of the root.
    std::deque<xcb_window_t> queue;
    // Starts with the grandchildren of the root, which leaves out the top-level windows
    // themselves.
    for (xcb_window_t top : children(c, rig_.root()))
        for (xcb_window_t w : children(c, top)) queue.push_back(w);
    while (!queue.empty()) {
        const xcb_window_t w = queue.front();
        queue.pop_front();
        if (hasProperty(c, w, xembed) && !hasProperty(c, w, wmState) && viewable(c, w)) {
            auto frame = rootFrame(c, rig_.root(), w);
            // A frame of 1 x 1 or less in either direction is not taken for a shown icon. The
            // search goes on, below this window too, and waitForIcon() asks again later.
            if (frame && frame->width > 1 && frame->height > 1) return frame;
        }
        for (xcb_window_t child : children(c, w)) queue.push_back(child);
    }
    return std::nullopt;
}

std::optional<Frame> TrayPanel::waitForIcon(std::chrono::milliseconds timeout) {
    std::optional<Frame> found;
    // Each poll overwrites `found`, so after a timeout it holds the empty result of the last try.
    waitUntil([&] { return (found = icon()).has_value(); }, timeout);
    return found;
}

std::optional<Frame> TrayPanel::openMenu() {
    // A menu is an unmanaged window of kestro's on the root, mapped while it is open.
    xcb_connection_t* c = rig_.connection();
    for (xcb_window_t w : children(c, rig_.root())) {
        bool overrideRedirect = false;
        if (!viewable(c, w, &overrideRedirect) || !overrideRedirect) continue;
        const auto cls = rig_.wmClass(w);
        // wmClass() joins instance and class as "instance/class" and the search is case-sensitive,
        // so a lower-case "kestro" in either part is enough. The rig's own windows match as well,
        // but they are not override-redirect and were skipped above.
        if (!cls || cls->find("kestro") == std::string::npos) continue;
        auto frame = rootFrame(c, rig_.root(), w);
        // Lower popups are passed over: one 100 pixels high is skipped, one of 101 is taken.
        if (frame && frame->height > 100) return frame;
    }
    return std::nullopt;
}

// Needs a tray owner, so it gives false before start() has succeeded.
bool TrayPanel::publishForeground(uint16_t red, uint16_t green, uint16_t blue) {
    xcb_connection_t* c = rig_.connection();
    Freed<xcb_get_selection_owner_reply_t> owner{xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, rig_.atom("_NET_SYSTEM_TRAY_S0")), nullptr)};
    if (!owner || owner->owner == XCB_NONE) return false;
    uint32_t values[12];
    for (int i = 0; i < 4; ++i) {
        // Four colours of three channels each, one after the other: for i = 1 the slots are 3, 4
        // and 5.
        values[3 * i] = red;
        values[3 * i + 1] = green;
        values[3 * i + 2] = blue;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner->owner,
                        rig_.atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32, 12, values);
    // Waits until the server has handled the change, so the property is in place when this
    // returns.
    rig_.sync();
    return true;
}

int TrayPanel::pixelsOf(const Frame& area, uint8_t red, uint8_t green, uint8_t blue) {
    const std::vector<uint8_t> p = screenPixels(rig_.connection(), rig_.root(), area);
    if (p.empty()) return 0;
    // The arguments arrive as int, so the difference can go below zero before abs(). For 128 the
    // values 120 to 136 match.
    auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    int count = 0;
    for (int i = 0; i < area.width * area.height; ++i)
        count += near(p[4 * i + 2], red) && near(p[4 * i + 1], green) && near(p[4 * i], blue);
    return count;
}

// Both limits are strict and all three channels must pass, so a pixel of mid grey or of a strong
// colour counts as neither. {0, 0} also stands for an area that could not be read.
std::pair<int, int> TrayPanel::brightAndDark(const Frame& area) {
    const std::vector<uint8_t> p = screenPixels(rig_.connection(), rig_.root(), area);
    if (p.empty()) return {0, 0};
    int bright = 0, dark = 0;
    for (int i = 0; i < area.width * area.height; ++i) {
        const uint8_t b = p[4 * i], g = p[4 * i + 1], r = p[4 * i + 2];
        bright += (r > 200 && g > 200 && b > 200) ? 1 : 0;
        dark += (r < 60 && g < 60 && b < 60) ? 1 : 0;
    }
    return {bright, dark};
}

bool TrayPanel::tool(const std::vector<std::string>& args) {
    ChildProcess::Options o;
    o.argv.push_back("xdotool");
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.environment = std::vector<std::string>{
        "DISPLAY=" + rig_.display(),
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    ChildProcess run(std::move(o));
    // The wait status is zero only for a normal exit with code 0; a signal, another code or a run
    // beyond ten seconds gives false.
    return run.waitForExit(10s) && run.waitStatus() == 0;
}

bool TrayPanel::click(int x, int y, int button) {
    // Moving and clicking go in one xdotool call, so the click follows the move directly. x and y
    // are root coordinates.
    return tool(
        {"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

bool TrayPanel::key(const std::string& name) {
    return tool({"key", name});
}

}  // namespace kestro::x11test
