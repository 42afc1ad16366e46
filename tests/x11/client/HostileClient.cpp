// A top-level window whose properties break the rules other clients follow, for the fault tests.
//
//   kestro_hostile_client <instance> <hostility>
//
// hostility: huge-class, latin1-class, unterminated-class, empty-class, negative-extents,
// huge-extents, zero-increments, min-above-max, ignores-moves. The instance part of WM_CLASS
// stays readable so that the test can find the window. Runs until killed.

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Opens one 300x200 window, spoils the property or behaviour that the hostility argument picks,
// then answers X events until the connection ends. The class and size-hint cases are written once,
// before the window is mapped, so they are in place when a window manager first reads them. The
// extents and move cases live in the event loop, where the client undoes what others did. An
// unrecognised hostility leaves an ordinary window.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

// The length goes with the data, so embedded NULs and a missing last NUL reach the server as
// given.
void setClass(xcb_connection_t* c, xcb_window_t w, const std::string& bytes) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(bytes.size()), bytes.data());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <instance> <hostility>\n", argv[0]);
        return 2;
    }
    const std::string instance = argv[1];
    const std::string hostility = argv[2];
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    const int16_t x0 = 100, y0 = 120;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    // The values must follow the order of the mask bits, back pixel before event mask. The event
    // loop depends on both selected event kinds.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x0, y0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);

    std::string cls = instance + '\0' + "KestroHostile" + '\0';
    // 1 << 20 is 1,048,576 bytes, more than the 262,140 a core X request can hold, so this needs
    // the server's BIG-REQUESTS extension.
    if (hostility == "huge-class") cls = instance + '\0' + std::string(1 << 20, 'K') + '\0';
    if (hostility == "latin1-class")
        cls = instance + '\0' + "Kestro\xe9\xff\x80\x01\x7f" + '\0';  // Latin-1 and control bytes
    if (hostility == "unterminated-class") cls = instance + '\0' + "\xc3";  // no closing NUL
    // Ends after the instance's NUL: the class string is absent, not merely empty.
    if (hostility == "empty-class") cls = instance + '\0';
    setClass(c, w, cls);

    // With no flag set, the hints state nothing. Each setter below also raises its flag, which
    // makes even zeros count as given.
    xcb_size_hints_t hints{};
    if (hostility == "zero-increments") {
        xcb_icccm_size_hints_set_resize_inc(&hints, 0, 0);
        xcb_icccm_size_hints_set_base_size(&hints, 0, 0);
    }
    if (hostility == "min-above-max") {
        xcb_icccm_size_hints_set_min_size(&hints, 900, 700);
        xcb_icccm_size_hints_set_max_size(&hints, 200, 100);
    }
    xcb_icccm_set_wm_normal_hints(c, w, &hints);

    // Frame extents are the window manager's to set; this client writes its own over them.
    const xcb_atom_t extentsAtom = intern(c, "_NET_FRAME_EXTENTS");
    std::vector<uint32_t> extents;
    // The cast keeps the bits: -40 travels as 4294967256, and a reader taking signed values gets
    // -40 back.
    if (hostility == "negative-extents")
        extents = {uint32_t(-40), uint32_t(-1), uint32_t(-2147483647 - 1), uint32_t(-25)};
    if (hostility == "huge-extents") extents = {5000, 0x7fffffff, 0xffff, 0x7fffffff};
    // Sends four values, so extents must not be empty here.
    auto writeExtents = [&] {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, extentsAtom, XCB_ATOM_CARDINAL, 32, 4,
                            extents.data());
    };

    xcb_map_window(c, w);
    xcb_flush(c);
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        // Drops the top bit, which marks events sent by another client, so a window manager's
        // synthetic ConfigureNotify matches too.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY && !extents.empty()) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->atom == extentsAtom) {
                auto* r = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, w, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
                // Our own write also raises a PropertyNotify. Finding our 16 bytes (four 32-bit
                // values) there ends the exchange; a deleted property has length 0 and is written
                // again.
                const bool ours = r && xcb_get_property_value_length(r) == 16 &&
                                  std::memcmp(xcb_get_property_value(r), extents.data(), 16) == 0;
                std::free(r);
                if (!ours) writeExtents();
            }
        }
        if (type == XCB_CONFIGURE_NOTIFY && hostility == "ignores-moves") {
            // Whatever the window manager or anyone asks, go back to where it started.
            auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
            // The event's position may be relative to a window manager's frame, so ask for the
            // position on the root.
            auto* t = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
            if (t && (t->dst_x != x0 || t->dst_y != y0 || ce->width != 300 || ce->height != 200)) {
                const uint32_t back[] = {uint32_t(x0), uint32_t(y0), 300, 200};
                xcb_configure_window(c, w,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     back);
            }
            std::free(t);
        }
        std::free(e);
        xcb_flush(c);
    }
    return 0;
}
