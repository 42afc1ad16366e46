#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/Rect.h"

namespace kestro {

using OSStatus = int32_t;
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus eventHotKeyExistsErr = -9878;  // another client holds the combination
inline constexpr OSStatus eventParameterNotFoundErr = -9870;
inline constexpr OSStatus paramErr = -50;

// Modifier mask of a registration: Control, Alt, Shift and Super.
inline constexpr uint32_t cmdKey = 0x0100;  // Super
inline constexpr uint32_t shiftKey = 0x0200;
inline constexpr uint32_t optionKey = 0x0800;
inline constexpr uint32_t controlKey = 0x1000;

struct EventHotKeyID {
    uint32_t signature = 0;
    uint32_t id = 0;
};

using EventHandlerRef = uint64_t;  // 0 is none
using EventHotKeyRef = uint64_t;   // 0 is none

// What a key would do if it were pressed now: the window it moves and the frame it gets
// (top-left origin, as windows are written).
struct PreparedFrame {
    AXElement window;
    Point position;
    Size size;
};

class HotKeyService {
public:
    // Gets the pressed key's identifier, or none when the event carried none; returns the
    // handler's status to the service.
    using Handler = std::function<OSStatus(const std::optional<EventHotKeyID>&)>;

    virtual ~HotKeyService() = default;

    virtual OSStatus installHandler(Handler handler, EventHandlerRef& ref) = 0;
    // `keyCode` is the key's symbol as Linux desktops name keys (0xff51 Left, 'u'), `modifiers`
    // the mask above.
    virtual OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                                    EventHotKeyRef& ref) = 0;
    virtual OSStatus unregisterHotKey(EventHotKeyRef ref) = 0;

    // What the desktop itself binds this combination to in its own settings ("XFCE:
    // left_workspace_key"), if anything: the desktop acts on such a key whether or not a grab
    // of Kestro's would succeed. Read afresh by `refreshDesktopBindings()`.
    virtual std::optional<std::string> desktopBinding(uint32_t keyCode, uint32_t modifiers) {
        (void)keyCode;
        (void)modifiers;
        return std::nullopt;
    }
    virtual void refreshDesktopBindings() {}

    // Where keys arrive inside the compositor, a backend can carry out a key's frame on the spot
    // and save the press its round trip to Kestro. The preparer tells it, for a registered key,
    // the frame the key's command would write now (none when the command does more or nothing).
    // The handler still gets the press afterwards and acts as for any other key.
    using Preparer = std::function<std::optional<PreparedFrame>(const EventHotKeyID& id)>;
    virtual void setPreparer(Preparer preparer) { (void)preparer; }
};

}  // namespace kestro
