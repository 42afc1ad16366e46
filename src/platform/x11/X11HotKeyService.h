#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/HotKeyService.h"
#include "platform/x11/X11DesktopBindings.h"
#include "platform/x11/XConnection.h"

struct _XCBKeySymbols;

namespace kestro {

class X11EventPump;
class MainQueue;

// Global hot keys as passive key grabs on the root window. Each combination is grabbed with
// every lock-key variant (Caps Lock, Num Lock, both) so it works whatever the lock state; a
// combination another client holds is refused whole.
class X11HotKeyService : public HotKeyService {
public:
    using Log = std::function<void(const std::string&)>;

    X11HotKeyService(XConnection& x, X11EventPump& events, MainQueue& mainQueue, Log diagnostic);
    ~X11HotKeyService() override;

    OSStatus installHandler(Handler handler, EventHandlerRef& ref) override;
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                            EventHotKeyRef& ref) override;
    OSStatus unregisterHotKey(EventHotKeyRef ref) override;
    std::optional<std::string> desktopBinding(uint32_t keyCode, uint32_t modifiers) override;
    void refreshDesktopBindings() override;
    // Lets go of every grab and takes no new one, for a new instance that is about to start;
    // returns once the server has dropped them, so the new instance cannot find them held.
    void releaseAll();
    // Grabs the released keys again, when no new instance came for them. The number refused.
    int reclaimAll();

    // The X modifier mask of a registration mask.
    static uint16_t modifiersFor(uint32_t modifiers);

private:
    struct Registration {
        uint32_t keyCode = 0;
        uint32_t modifiers = 0;
        EventHotKeyID id;
        uint16_t xModifiers = 0;
        std::vector<xcb_keycode_t> keycodes;  // grabbed now
    };

    bool onEvent(const xcb_generic_event_t& event);
    std::vector<uint16_t> lockVariants() const;
    std::vector<xcb_keycode_t> keycodesFor(uint32_t keysym);
    // Grabs every variant; on any refusal releases what it took. Returns the grabbed keycodes.
    std::optional<std::vector<xcb_keycode_t>> grab(uint32_t keysym, uint16_t xModifiers);
    void ungrab(const std::vector<xcb_keycode_t>& keycodes, uint16_t xModifiers);
    void readNumLock();
    void keyboardChanged();

    XConnection& x_;
    MainQueue& mainQueue_;
    Log diagnostic_;
    bool trace_ = false;
    _XCBKeySymbols* keySymbols_ = nullptr;
    uint8_t xkbEventBase_ = 0;
    uint16_t numLockMask_ = 0;
    bool regrabScheduled_ = false;
    bool released_ = false;
    X11DesktopBindings desktop_;

    std::vector<Handler> handlers_;
    std::map<EventHotKeyRef, Registration> registrations_;
    EventHotKeyRef nextRef_ = 1;
};

}  // namespace kestro
