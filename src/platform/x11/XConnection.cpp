/*
 * Wraps one xcb connection and answers questions about windows from properties and requests,
 * keeping in memory what would otherwise cost a round trip each time. The active window, the
 * client list and the window manager check are filled on first use and dropped by handleEvent, so
 * an event has to pass through handleEvent before code reacting to it asks again. Process ids,
 * classes and types are kept per window until the window is destroyed or leaves the client list.
 * Look-ups over several windows send their requests first and collect the replies afterwards.
 */
#include "platform/x11/XConnection.h"

#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>

#include "platform/files/TextEncoding.h"
#include "platform/x11/XReply.h"

namespace kestro {

namespace {

// The length counts 32-bit units, so the default reads at most 4096 bytes; anything longer is cut,
// and bytes_after in the reply tells how much was left. The property is not deleted by the read.
XReply<xcb_get_property_reply_t> getProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t a,
                                             uint32_t longs = 1024) {
    return fetchReply<xcb_get_property_reply_t>(
        c, xcb_get_property_reply,
        xcb_get_property(c, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, longs));
}

}  // namespace

XConnection::XConnection() : connection_(xcb_connect(nullptr, &screenNumber_)) {
    // xcb_connect returns an object even when it fails, so the failure has to be asked for. Each
    // early return leaves ok_ false while the destructor still disconnects.
    if (xcb_connection_has_error(connection_)) return;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    if (!xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr)) return;
    // The number comes from the display name and is used as an index into the screens, so one out
    // of range falls back to the first screen.
    if (screenNumber_ < 0 || screenNumber_ >= ewmh_.nb_screens) screenNumber_ = 0;
    root_ = ewmh_.screens[screenNumber_]->root;
    wmState_ = intern("WM_STATE");
    gtkFrameExtents_ = intern("_GTK_FRAME_EXTENTS");
    // This reply belongs to the connection's own extension cache and must not be freed, unlike
    // those fetched with fetchReply.
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection_, &xcb_res_id);
    hasRes_ = res && res->present;
    ok_ = true;
}

XConnection::~XConnection() {
    // The atom data is wiped only after a complete setup, and before the connection it refers to
    // is closed.
    if (ok_) xcb_ewmh_connection_wipe(&ewmh_);
    xcb_disconnect(connection_);
}

xcb_atom_t XConnection::intern(const char* name) {
    // The second argument of zero creates the atom when nobody has interned it yet, so XCB_NONE
    // means that the request failed, not that the name is unknown.
    auto reply = fetchReply<xcb_intern_atom_reply_t>(
        connection_, xcb_intern_atom_reply,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)),
                        name));
    return reply ? reply->atom : XCB_NONE;
}

std::string XConnection::atomName(xcb_atom_t atom) {
    auto reply = fetchReply<xcb_get_atom_name_reply_t>(connection_, xcb_get_atom_name_reply,
                                                       xcb_get_atom_name(connection_, atom));
    if (!reply) return {};
    // Any client may intern a name, in Latin-1 as the protocol has it (a monitor's name, say).
    return TextEncoding::latin1ToUtf8(
        std::string_view(xcb_get_atom_name_name(reply.get()),
                         static_cast<size_t>(xcb_get_atom_name_name_length(reply.get()))));
}

std::optional<std::vector<uint32_t>> XConnection::cardinals(xcb_window_t window,
                                                            xcb_atom_t property, uint32_t longs) {
    auto reply = getProperty(connection_, window, property, longs);
    // A missing property, or one not made of 32-bit items, gives none; a property that exists but
    // is empty gives an empty vector. Callers therefore check both before they read the first
    // value. The property's type is not compared, so atoms and window ids can be read this way
    // too.
    if (!reply || reply->type == XCB_NONE || reply->format != 32) return std::nullopt;
    auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(data, data + reply->value_len);
}

void XConnection::handleEvent(const xcb_generic_event_t& event) {
    // The top bit only marks events sent by another client; without masking it, those would match
    // no type.
    const uint8_t type = event.response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY) {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        pids_.erase(e.window);
        classes_.erase(e.window);
        types_.erase(e.window);
        // The watched id is forgotten along with the answer, so that the next check selects events
        // on the new window manager's window even if the server hands out the same id again.
        if (e.window == watchedCheckWindow_) {
            windowManagerRunning_.reset();
            watchedCheckWindow_ = XCB_NONE;
        }
        return;
    }
    if (type != XCB_PROPERTY_NOTIFY) return;
    const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (e.window != root_) return;
    if (e.atom == ewmh_._NET_ACTIVE_WINDOW) {
        active_.reset();
    } else if (e.atom == ewmh_._NET_CLIENT_LIST) {
        // Only a window that comes or goes can reuse an id: what is known of the windows that
        // stay is kept, the rest is forgotten when the list is read again.
        clients_.reset();
        // A change of the stacking list alone does not set this, so a restacking rebuilds the
        // client list without pruning the per-window caches.
        listChanged_ = true;
    } else if (e.atom == ewmh_._NET_CLIENT_LIST_STACKING) {
        clients_.reset();
    } else if (e.atom == ewmh_._NET_SUPPORTING_WM_CHECK) {
        windowManagerRunning_.reset();
    }
}

std::optional<xcb_window_t> XConnection::activeWindow() {
    // Two levels of optional: the outer one is empty when the property has to be read, the inner
    // one when it was read and no window is active. That way "no active window" is remembered as
    // well and does not cost a request on each call.
    if (!active_) {
        auto v = cardinals(root_, ewmh_._NET_ACTIVE_WINDOW);
        if (!v || v->empty() || (*v)[0] == XCB_NONE)
            active_.emplace(std::nullopt);
        else
            active_.emplace((*v)[0]);
    }
    return *active_;
}

std::vector<xcb_window_t> XConnection::clientListStacking() {
    // The whole list: it runs from the bottom up, so a cut would drop the windows on top, the
    // active one among them, once more than a thousand are open.
    constexpr uint32_t kWholeList = 1u << 20;
    auto v = cardinals(root_, ewmh_._NET_CLIENT_LIST_STACKING, kWholeList);
    // The mapping-order list is used only when the stacking list cannot be read. A stacking list
    // that is present but empty counts as an answer.
    if (!v) v = cardinals(root_, ewmh_._NET_CLIENT_LIST, kWholeList);
    return v ? *v : std::vector<xcb_window_t>{};
}

std::optional<int32_t> XConnection::pidOf(xcb_window_t window) {
    // pidsOf returns one entry per window passed, so the first entry exists even when no process
    // was found.
    return pidsOf({window})[0];
}

// Results keep the order of the input. For windows A, B, C with only B cached, unknown is A, C and
// where is 0, 2, so the second answer lands in pids[2].
std::vector<std::optional<int32_t>> XConnection::pidsOf(const std::vector<xcb_window_t>& windows) {
    std::vector<std::optional<int32_t>> pids(windows.size());
    std::vector<xcb_window_t> unknown;
    std::vector<size_t> where;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (auto it = pids_.find(windows[i]); it != pids_.end()) {
            pids[i] = it->second;
        } else {
            unknown.push_back(windows[i]);
            where.push_back(i);
        }
    }
    if (unknown.empty()) return pids;
    auto found = lookUpPids(unknown);
    for (size_t k = 0; k < unknown.size(); ++k) {
        pids[where[k]] = found[k];
        // Only successes are cached: a window that has no process id yet is asked about again the
        // next time.
        if (found[k]) pids_[unknown[k]] = *found[k];
    }
    return pids;
}

std::vector<std::optional<int32_t>> XConnection::lookUpPids(
    const std::vector<xcb_window_t>& windows) {
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        std::optional<xcb_res_query_client_ids_cookie_t> res;
        xcb_get_property_cookie_t netPid;
    };
    // All requests go out in this first loop and the replies are awaited in the second, so many
    // windows cost about one round trip instead of up to three each.
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t w : windows) {
        Cookies k{xcb_get_window_attributes(connection_, w), std::nullopt,
                  xcb_get_property(connection_, 0, w, ewmh_._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1)};
        if (hasRes_) {
            // The resource extension answers for the client that owns the id even after the
            // window is gone: the attributes request above is what proves it still exists.
            xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            k.res = xcb_res_query_client_ids(connection_, 1, &spec);
        }
        cookies.push_back(k);
    }
    std::vector<std::optional<int32_t>> pids;
    pids.reserve(windows.size());
    for (const auto& k : cookies) {
        auto attributes = fetchReply<xcb_get_window_attributes_reply_t>(
            connection_, xcb_get_window_attributes_reply, k.attributes);
        std::optional<int32_t> pid;
        // The server's own answer comes first, because _NET_WM_PID is whatever the client wrote
        // there. The property is used when the extension is absent or names no local process.
        if (k.res) {
            auto reply = fetchReply<xcb_res_query_client_ids_reply_t>(
                connection_, xcb_res_query_client_ids_reply, *k.res);
            if (reply) {
                for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem && !pid;
                     xcb_res_client_id_value_next(&it)) {
                    if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
                    if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
                    auto value = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
                    if (value > 0) pid = value;
                }
            }
        }
        // Fetched even when the process id is already known: a reply that nobody collects would
        // stay queued in the connection.
        auto netPid =
            fetchReply<xcb_get_property_reply_t>(connection_, xcb_get_property_reply, k.netPid);
        if (!pid && netPid && netPid->format == 32 && netPid->value_len >= 1) {
            auto value = static_cast<int32_t>(
                *static_cast<const uint32_t*>(xcb_get_property_value(netPid.get())));
            if (value > 0) pid = value;
        }
        // Without attributes the window no longer exists, and an id found for it by the other two
        // requests is discarded.
        pids.push_back(attributes ? pid : std::nullopt);
    }
    return pids;
}

std::vector<XConnection::Client> XConnection::clients() {
    // Kept until handleEvent sees either client list change. Callers get a copy, which stays valid
    // when the cache is dropped.
    if (!clients_) clients_ = lookUpClients();
    return *clients_;
}

std::vector<XConnection::Client> XConnection::lookUpClients() {
    std::vector<xcb_window_t> stacking = clientListStacking();
    // The property runs from bottom to top; reversed, the result starts with the topmost window,
    // so a search by process finds its uppermost window first.
    std::reverse(stacking.begin(), stacking.end());
    if (listChanged_) {
        listChanged_ = false;
        const std::set<xcb_window_t> listed(stacking.begin(), stacking.end());
        auto gone = [&listed](const auto& entry) { return !listed.count(entry.first); };
        // Pruned before pidsOf and the type look-up below, so that an id which left the list and
        // is later reused does not inherit the old window's data.
        std::erase_if(pids_, gone);
        std::erase_if(classes_, gone);
        std::erase_if(types_, gone);
    }
    // Only windows new to the list cost requests: a restacking costs the list alone.
    std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> typeCookies;
    for (xcb_window_t w : stacking)
        if (!types_.count(w))
            typeCookies.push_back({w, xcb_get_property(connection_, 0, w, ewmh_._NET_WM_WINDOW_TYPE,
                                                       XCB_ATOM_ATOM, 0, 32)});
    // Called between sending the type requests and reading their replies, so the wait for process
    // ids also covers the types.
    auto pids = pidsOf(stacking);
    for (const auto& [w, cookie] : typeCookies) {
        auto types =
            fetchReply<xcb_get_property_reply_t>(connection_, xcb_get_property_reply, cookie);
        // A window with no readable type counts as ordinary. One dock or desktop entry anywhere in
        // its list is enough to make it special.
        bool special = false;
        if (types && types->format == 32) {
            auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
            for (uint32_t j = 0; j < types->value_len; ++j)
                special = special || v[j] == ewmh_._NET_WM_WINDOW_TYPE_DOCK ||
                          v[j] == ewmh_._NET_WM_WINDOW_TYPE_DESKTOP;
        }
        types_[w] = special;
    }
    std::vector<Client> result;
    result.reserve(stacking.size());
    for (size_t i = 0; i < stacking.size(); ++i) {
        if (!pids[i]) continue;  // gone meanwhile, or no process to name it by
        result.push_back({stacking[i], pids[i], types_[stacking[i]]});
    }
    return result;
}

std::optional<std::string> XConnection::windowClass(xcb_window_t window) {
    if (auto it = classes_.find(window); it != classes_.end()) return it->second;
    auto cls = lookUpClass(window);
    // A missing class is not cached, so a client that sets WM_CLASS late is still picked up.
    if (cls) classes_[window] = *cls;
    return cls;
}

std::optional<std::string> XConnection::windowInstance(xcb_window_t window) {
    constexpr uint32_t kMaxLongs = 256;
    auto reply = getProperty(connection_, window, XCB_ATOM_WM_CLASS, kMaxLongs);
    // The limit is 256 units, or 1024 bytes; a longer property is refused as a whole instead of
    // giving a cut name. Unlike the class, the instance is read anew on each call.
    if (!reply || reply->type == XCB_NONE || reply->format != 8 || reply->bytes_after > 0)
        return std::nullopt;
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    const std::string_view instance = value.substr(0, value.find('\0'));
    if (instance.empty()) return std::nullopt;
    return TextEncoding::latin1ToUtf8(instance);
}

std::optional<std::string> XConnection::lookUpClass(xcb_window_t window) {
    // WM_CLASS is "instance\0class\0" in Latin-1; the class part names the application, the
    // instance stands in when a client sets only that. A class longer than anyone would choose is
    // no name at all: it is not read in full, and a cut one would not match the next time.
    constexpr uint32_t kMaxLongs = 256;
    auto reply = getProperty(connection_, window, XCB_ATOM_WM_CLASS, kMaxLongs);
    if (!reply || reply->type == XCB_NONE || reply->format != 8 || reply->bytes_after > 0)
        return std::nullopt;
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    const std::string_view instance = value.substr(0, value.find('\0'));
    std::string_view cls;
    // For "term\0Term\0" the instance is "term" and the class starts at offset 5. If no terminator
    // follows the instance, both sizes are equal, nothing is left to cut, and the instance is used
    // below.
    if (instance.size() < value.size()) {
        cls = value.substr(instance.size() + 1);
        cls = cls.substr(0, cls.find('\0'));
    }
    if (cls.empty()) cls = instance;
    if (cls.empty()) return std::nullopt;
    return TextEncoding::latin1ToUtf8(cls);
}

std::vector<xcb_atom_t> XConnection::windowTypes(xcb_window_t window) {
    auto v = cardinals(window, ewmh_._NET_WM_WINDOW_TYPE);
    return v ? *v : std::vector<xcb_atom_t>{};
}

std::optional<XConnection::WindowSnapshot> XConnection::windowSnapshot(xcb_window_t window) {
    // One round trip for all six requests: this is on the path of every command. A window that
    // is gone fails the geometry request; nothing else needs asking to know that.
    xcb_connection_t* c = connection_;
    auto geometryCookie = xcb_get_geometry(c, window);
    auto translateCookie = xcb_translate_coordinates(c, window, root_, 0, 0);
    auto statesCookie = xcb_get_property(c, 0, window, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64);
    auto wmStateCookie = xcb_get_property(c, 0, window, wmState_, wmState_, 0, 1);
    auto frameCookie =
        xcb_get_property(c, 0, window, ewmh_._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4);
    auto gtkCookie = xcb_get_property(c, 0, window, gtkFrameExtents_, XCB_ATOM_CARDINAL, 0, 4);
    auto geometry = fetchReply<xcb_get_geometry_reply_t>(c, xcb_get_geometry_reply, geometryCookie);
    auto translated = fetchReply<xcb_translate_coordinates_reply_t>(
        c, xcb_translate_coordinates_reply, translateCookie);
    auto values = [c](xcb_get_property_cookie_t cookie) {
        // A property of another type than the one requested comes back without values, so it ends
        // up as an empty vector just like a missing one.
        auto r = fetchReply<xcb_get_property_reply_t>(c, xcb_get_property_reply, cookie);
        if (!r || r->format != 32) return std::vector<uint32_t>{};
        auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        return std::vector<uint32_t>(v, v + r->value_len);
    };
    // Any client may write these properties. A border is never negative nor wider than X
    // coordinates reach; such values are taken as no extents at all, which also keeps the sums
    // below within int.
    auto extents = [](const std::vector<uint32_t>& v) {
        if (v.size() < 4) return Extents{};
        constexpr uint32_t kMaxExtent = 0x7fff;
        // A -1 written by a client arrives as 4294967295 and fails this test. One bad side
        // discards all four, since the others are then no more reliable.
        if (std::any_of(v.begin(), v.begin() + 4, [](uint32_t e) { return e > kMaxExtent; }))
            return Extents{};
        return Extents{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                       static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
    };
    WindowSnapshot snapshot;
    WindowState& state = snapshot.state;
    state.states = values(statesCookie);
    auto wmState = values(wmStateCookie);
    state.iconic = !wmState.empty() && wmState[0] == 3;  // IconicState
    state.frame = extents(values(frameCookie));
    state.gtk = extents(values(gtkCookie));
    // Tested only after the property replies were collected, so that none is left behind in the
    // connection when the window is gone.
    if (!geometry || !translated) return std::nullopt;
    const Extents& d = state.frame;
    const Extents& g = state.gtk;
    // Window manager borders are added and the client's own invisible margins taken off. An
    // 800x600 client at 100,130 with borders of 2 left, 2 right, 30 top and 2 bottom gives 98,100
    // and 804x632. The same client with margins of 10 on each side and no borders gives 110,140
    // and 780x580.
    snapshot.visibleFrame =
        XRect{translated->dst_x - d.left + g.left, translated->dst_y - d.top + g.top,
              geometry->width + d.left + d.right - g.left - g.right,
              geometry->height + d.top + d.bottom - g.top - g.bottom};
    return snapshot;
}

bool XConnection::exists(xcb_window_t window) {
    return fetchReply<xcb_get_window_attributes_reply_t>(
               connection_, xcb_get_window_attributes_reply,
               xcb_get_window_attributes(connection_, window)) != nullptr;
}

bool XConnection::windowManagerRunning() {
    if (windowManagerRunning_) return *windowManagerRunning_;
    auto check = cardinals(root_, ewmh_._NET_SUPPORTING_WM_CHECK);
    bool running = false;
    if (check && !check->empty() && (*check)[0] != XCB_NONE) {
        auto self = cardinals((*check)[0], ewmh_._NET_SUPPORTING_WM_CHECK);
        // The window named on the root must name itself in the same property. A value left on the
        // root by a window manager that has quit fails this, as its window is gone.
        running = self && !self->empty() && (*self)[0] == (*check)[0];
    }
    // The check window goes with its window manager: its end is the notice that one quit.
    if (running && (*check)[0] != watchedCheckWindow_ &&
        addEventMask((*check)[0], XCB_EVENT_MASK_STRUCTURE_NOTIFY))
        watchedCheckWindow_ = (*check)[0];
    if (running && watchedCheckWindow_ != (*check)[0]) return running;  // not watched: no caching
    windowManagerRunning_ = running;
    return running;
}

// Returns the mask this client had before, or none on failure. Zero is a valid earlier mask, so
// callers must test whether there is a value, not the value itself.
std::optional<uint32_t> XConnection::addEventMask(xcb_window_t window, uint32_t mask) {
    auto attributes = fetchReply<xcb_get_window_attributes_reply_t>(
        connection_, xcb_get_window_attributes_reply,
        xcb_get_window_attributes(connection_, window));
    if (!attributes) return std::nullopt;
    uint32_t before = attributes->your_event_mask;
    if ((before & mask) != mask) {
        // Setting the mask replaces this client's whole selection on the window, so the earlier
        // bits are merged in; otherwise events selected elsewhere in the program would stop. Other
        // clients' masks are separate and stay as they are.
        uint32_t value = before | mask;
        // The checked form waits for the server's verdict, so a window destroyed after the
        // attributes were read is reported here as a failure and not later as a stray error event.
        // The error is allocated by xcb and freed by the caller.
        xcb_generic_error_t* error = xcb_request_check(
            connection_,
            xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK, &value));
        if (error) {
            std::free(error);
            return std::nullopt;
        }
    }
    return before;
}

}  // namespace kestro
