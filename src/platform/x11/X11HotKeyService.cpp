/*
 * Turns key combinations into grabs on the X root window and calls the installed handlers when a
 * grabbed key is pressed. Registering translates a keysym to the keycodes that carry it now, grabs
 * them with the lock-key variants and stores the result; the pump's key presses are then matched
 * against those stored keycodes and modifiers. A keyboard map change schedules one pass on the
 * main queue that reloads the symbol table and moves the affected grabs. The Num Lock mask is
 * shared by grabbing, ungrabbing and matching, so it has to agree with the grabs in place.
 */
#include "platform/x11/X11HotKeyService.h"

#include <xcb/xcb_keysyms.h>
// xkb.h names a struct member `explicit`.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include <algorithm>
#include <cstdio>

#include "platform/MainQueue.h"
#include "platform/process/LinuxSystemLog.h"
#include "platform/x11/X11EventPump.h"
#include "platform/x11/XReply.h"

namespace kestro {

namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;
// An event's state also carries pointer button bits above these eight; leaving them in would make
// a shortcut fail while a mouse button is held.
constexpr uint16_t kModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                   XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 |
                                   XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

}  // namespace

X11HotKeyService::X11HotKeyService(XConnection& x, X11EventPump& events, MainQueue& mainQueue,
                                   Log diagnostic)
    : x_(x),
      mainQueue_(mainQueue),
      diagnostic_(std::move(diagnostic)),
      trace_(LinuxSystemLog::tracing()),
      desktop_(x, diagnostic_) {
    // The symbol table comes first because readNumLock() looks up the Num Lock key in it.
    keySymbols_ = xcb_key_symbols_alloc(x_.raw());
    readNumLock();
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(x_.raw(), &xcb_xkb_id);
    if (xkb && xkb->present) {
        // A new keyboard or keymap moves keys to other codes: the grabs follow (see onEvent).
        xcb_connection_t* c = x_.raw();
        // The server expects a client to negotiate XKB before using its other requests, so the
        // reply is awaited before events are selected.
        auto use = fetchReply<xcb_xkb_use_extension_reply_t>(c, xcb_xkb_use_extension_reply,
                                                             xcb_xkb_use_extension(c, 1, 0));
        if (use && use->supported) {
            xkbEventBase_ = xkb->first_event;
            const uint16_t notices =
                XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
            const uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP;
            xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, notices, 0, notices, parts, parts,
                                  nullptr);
        }
    }
    // The listener holds this object's address and the pump has no call to remove it, so the
    // service must outlive the pump's last dispatch.
    events.addListener([this](const xcb_generic_event_t& e) { return onEvent(e); });
}

// Ungrabs are only buffered until the flush. After releaseAll() the keycode lists are empty and
// there is nothing left to ungrab.
X11HotKeyService::~X11HotKeyService() {
    for (const auto& [ref, r] : registrations_) ungrab(r.keycodes, r.xModifiers);
    x_.flush();
    if (keySymbols_) xcb_key_symbols_free(keySymbols_);
}

void X11HotKeyService::releaseAll() {
    // The registrations stay, without their grabs, in case the keys have to be taken back.
    for (auto& [ref, r] : registrations_) {
        ungrab(r.keycodes, r.xModifiers);
        // With no keycodes left, a press that was already on its way no longer matches in
        // onEvent().
        r.keycodes.clear();
    }
    // From here registerHotKey() refuses, and keyboardChanged() renews its tables without
    // grabbing.
    released_ = true;
    // A round trip: the server has handled the ungrabs once it answers.
    fetchReply<xcb_get_input_focus_reply_t>(x_.raw(), xcb_get_input_focus_reply,
                                            xcb_get_input_focus(x_.raw()));
}

// A refused registration stays with an empty keycode list: it cannot fire, but a later keyboard
// change tries it again. A key the current map lacks also ends up with an empty list, yet is not
// counted as refused.
int X11HotKeyService::reclaimAll() {
    released_ = false;
    int refused = 0;
    for (auto& [ref, r] : registrations_) {
        auto grabbed = grab(r.keyCode, r.xModifiers);
        r.keycodes = grabbed ? std::move(*grabbed) : std::vector<xcb_keycode_t>{};
        if (!grabbed) ++refused;
    }
    x_.flush();
    return refused;
}

std::optional<std::string> X11HotKeyService::desktopBinding(uint32_t keyCode, uint32_t modifiers) {
    return desktop_.find({keyCode, modifiers});
}

void X11HotKeyService::refreshDesktopBindings() {
    desktop_.refresh();
    if (diagnostic_ && !desktop_.desktopName().empty())
        diagnostic_("Kestro: the desktop (" + desktop_.desktopName() + ") binds " +
                    std::to_string(desktop_.bindings().size()) + " key combinations of its own");
}

// Bits other than these four are dropped. For example, cmdKey with optionKey gives 0x40 | 0x08 =
// 0x48.
uint16_t X11HotKeyService::modifiersFor(uint32_t modifiers) {
    uint16_t mask = 0;
    if (modifiers & controlKey) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & optionKey) mask |= XCB_MOD_MASK_1;  // Alt
    if (modifiers & shiftKey) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & cmdKey) mask |= XCB_MOD_MASK_4;  // Super
    return mask;
}

OSStatus X11HotKeyService::installHandler(Handler handler, EventHandlerRef& ref) {
    handlers_.push_back(std::move(handler));
    // The reference is the handler's position counted from 1, so the first one installed gets 1.
    ref = handlers_.size();
    return noErr;
}

OSStatus X11HotKeyService::registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                                          EventHotKeyRef& ref) {
    if (released_) return eventHotKeyExistsErr;  // the keys now belong to the new instance
    const uint16_t xModifiers = modifiersFor(modifiers);
    // keyCode is a keysym. The empty case must be caught here, because grab() with no keycodes has
    // nothing to be refused and would report success.
    if (keyCode == 0 || keycodesFor(keyCode).empty()) return paramErr;  // no such key here
    auto grabbed = grab(keyCode, xModifiers);
    if (!grabbed) return eventHotKeyExistsErr;
    ref = nextRef_++;
    // The keysym is kept to find the key again after a map change, the keycodes to ungrab exactly
    // what was grabbed.
    registrations_[ref] = Registration{keyCode, modifiers, id, xModifiers, std::move(*grabbed)};
    return noErr;
}

OSStatus X11HotKeyService::unregisterHotKey(EventHotKeyRef ref) {
    auto it = registrations_.find(ref);
    if (it == registrations_.end()) return paramErr;
    ungrab(it->second.keycodes, it->second.xModifiers);
    registrations_.erase(it);
    x_.flush();
    return noErr;
}

// A passive grab matches the modifier state exactly, so each lock state needs its own grab. With
// Num Lock on 0x10 the variants are 0, 0x02, 0x10 and 0x12; with no Num Lock modifier just the
// first two remain.
std::vector<uint16_t> X11HotKeyService::lockVariants() const {
    std::vector<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ && numLockMask_ != XCB_MOD_MASK_LOCK) {
        variants.push_back(numLockMask_);
        variants.push_back(numLockMask_ | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

// One keysym can sit on several keys. The library returns an allocated list ended by
// XCB_NO_SYMBOL, or null when nothing carries the keysym, which gives an empty result here.
std::vector<xcb_keycode_t> X11HotKeyService::keycodesFor(uint32_t keysym) {
    std::vector<xcb_keycode_t> keycodes;
    if (!keySymbols_) return keycodes;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keySymbols_, keysym);
    for (xcb_keycode_t* k = codes; k && *k != XCB_NO_SYMBOL; ++k)
        if (std::find(keycodes.begin(), keycodes.end(), *k) == keycodes.end())
            keycodes.push_back(*k);
    std::free(codes);
    return keycodes;
}

std::optional<std::vector<xcb_keycode_t>> X11HotKeyService::grab(uint32_t keysym,
                                                                 uint16_t xModifiers) {
    xcb_connection_t* c = x_.raw();
    const auto keycodes = keycodesFor(keysym);
    struct Attempt {
        xcb_keycode_t keycode;
        uint16_t modifiers;
        xcb_void_cookie_t cookie;
    };
    // The requests are all sent before the first is checked, so the server can work through them
    // together instead of costing a round trip each. One keycode with Num Lock mapped makes four
    // attempts.
    std::vector<Attempt> attempts;
    for (xcb_keycode_t k : keycodes)
        for (uint16_t variant : lockVariants())
            attempts.push_back({k, static_cast<uint16_t>(xModifiers | variant),
                                xcb_grab_key_checked(c, 1, x_.root(), xModifiers | variant, k,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    bool refused = false;
    // These point into attempts, which must not grow from here on.
    std::vector<const Attempt*> taken;
    for (const auto& a : attempts) {
        // Checking goes on after a refusal: the rollback below needs to know which of the other
        // grabs succeeded.
        xcb_generic_error_t* error = xcb_request_check(c, a.cookie);
        if (error) {
            refused = true;  // BadAccess: another client holds this variant
            std::free(error);
        } else {
            taken.push_back(&a);
        }
    }
    if (!refused) return keycodes;
    // All or nothing: a combination that works only with Caps Lock off would be a trap.
    for (const Attempt* a : taken) xcb_ungrab_key(c, a->keycode, x_.root(), a->modifiers);
    x_.flush();
    return std::nullopt;
}

// The variants are computed from the present numLockMask_, so it must still hold the value used
// for the grab. The requests are only queued; the caller flushes.
void X11HotKeyService::ungrab(const std::vector<xcb_keycode_t>& keycodes, uint16_t xModifiers) {
    for (xcb_keycode_t k : keycodes)
        for (uint16_t variant : lockVariants())
            xcb_ungrab_key(x_.raw(), k, x_.root(), xModifiers | variant);
}

void X11HotKeyService::readNumLock() {
    // If the mapping cannot be read the mask stays 0, and the grabs then cover Caps Lock alone.
    numLockMask_ = 0;
    xcb_connection_t* c = x_.raw();
    auto reply = fetchReply<xcb_get_modifier_mapping_reply_t>(c, xcb_get_modifier_mapping_reply,
                                                              xcb_get_modifier_mapping(c));
    if (!reply || !keySymbols_) return;
    const auto numLock = keycodesFor(kNumLockKeysym);
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The map is eight rows of perModifier keycodes, with 0 for an unused slot, and the row number
    // is the modifier's bit. With four per row, a Num Lock keycode at index 17 is in row 4, so the
    // mask becomes 1 << 4 = 0x10.
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < perModifier; ++i) {
            xcb_keycode_t k = map[mod * perModifier + i];
            if (k != 0 && std::find(numLock.begin(), numLock.end(), k) != numLock.end())
                numLockMask_ = static_cast<uint16_t>(1u << mod);
        }
}

void X11HotKeyService::keyboardChanged() {
    // Cleared first, so that a change reported from now on schedules another pass.
    regrabScheduled_ = false;
    const uint16_t oldNumLock = numLockMask_;
    if (keySymbols_) xcb_key_symbols_free(keySymbols_);
    // The table caches the keymap, so a new one is needed for keycodesFor() to see the new codes.
    keySymbols_ = xcb_key_symbols_alloc(x_.raw());
    readNumLock();
    if (released_) return;  // the keys belong to the new instance for now
    // Tools such as xdotool touch the map on every use: regrab only keys that really moved, so
    // no press falls into a gap between ungrab and grab.
    std::vector<Registration*> moved;
    // A moved Num Lock changes the variants of every registration, so all of them are regrabbed.
    // The pointers stay valid because the map gains and loses no entries during this pass.
    for (auto& [ref, r] : registrations_) {
        if (numLockMask_ != oldNumLock || keycodesFor(r.keyCode) != r.keycodes) moved.push_back(&r);
    }
    if (moved.empty()) return;
    // If Num Lock moves from 0x10 to 0x20, the old grabs include 0x10 and 0x12 and the new ones
    // 0x20 and 0x22, so each loop needs its own mask.
    const uint16_t newNumLock = numLockMask_;
    numLockMask_ = oldNumLock;  // ungrab the variants that were grabbed
    // Everything is ungrabbed before anything is grabbed: when two keys swap codes, a later ungrab
    // of the second would otherwise drop the new grab of the first.
    for (Registration* r : moved) ungrab(r->keycodes, r->xModifiers);
    numLockMask_ = newNumLock;
    int refused = 0;
    for (Registration* r : moved) {
        auto grabbed = grab(r->keyCode, r->xModifiers);
        r->keycodes = grabbed ? std::move(*grabbed) : std::vector<xcb_keycode_t>{};
        if (!grabbed) ++refused;
    }
    x_.flush();
    if (diagnostic_) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "Kestro: keyboard map changed; %zu hot keys grabbed again, %d refused",
                      moved.size(), refused);
        diagnostic_(line);
    }
}

bool X11HotKeyService::onEvent(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client with SendEvent; masking it leaves the plain
    // type.
    const uint8_t type = event.response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
        // The grabs belong to a connection with no windows of its own: every press comes to
        // the root here, also while this program's settings window has the focus.
        const uint16_t state = e.state & kModifierBits & ~(XCB_MOD_MASK_LOCK | numLockMask_);
        for (const auto& [ref, r] : registrations_) {
            if (r.xModifiers != state ||
                std::find(r.keycodes.begin(), r.keycodes.end(), e.detail) == r.keycodes.end())
                continue;
            if (trace_ && diagnostic_) {
                // The request count at the press, for measuring what a command costs.
                char line[96];
                // The sequence number comes from the cookie of a no-operation request, so tracing
                // itself adds one request per press.
                std::snprintf(line, sizeof line, "Kestro: hot key %u pressed at request %u",
                              r.id.id, xcb_no_operation(x_.raw()).sequence);
                diagnostic_(line);
            }
            // A handler may install another one, which can reallocate handlers_; the loop runs
            // over a copy, and the new handler first hears the next press.
            auto handlers = handlers_;
            for (auto& h : handlers) h(r.id);
            return true;
        }
        return false;
    }
    // XKB events share one event code, the extension's first; the kind is in the second byte,
    // which the generic event calls pad0. A base of 0 means XKB was not set up, leaving the core
    // mapping event.
    const bool keyboardMapChanged =
        type == XCB_MAPPING_NOTIFY ||
        (xkbEventBase_ && type == xkbEventBase_ &&
         (event.pad0 == XCB_XKB_NEW_KEYBOARD_NOTIFY || event.pad0 == XCB_XKB_MAP_NOTIFY));
    if (keyboardMapChanged && !registrations_.empty() && !regrabScheduled_) {
        // Changes come in bursts: grab again once, after the burst.
        regrabScheduled_ = true;
        // The pass runs later from the main queue, outside the pump's dispatch, and the flag
        // absorbs further changes until it starts.
        mainQueue_.async([this] { keyboardChanged(); });
    }
    return false;
}

}  // namespace kestro
