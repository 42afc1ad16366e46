#include "platform/linux/X11TrayColors.h"

#include <algorithm>
#include <string>

#include "platform/linux/X11EventFilter.h"
#include "platform/linux/XConnection.h"
#include "platform/linux/XReply.h"

namespace kestro {

X11TrayColors::X11TrayColors(XConnection& x, X11EventFilter& filter) : x_(x) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(x_.screenNumber());
    selection_ = x_.intern(name.c_str());
    colors_ = x_.intern("_NET_SYSTEM_TRAY_COLORS");
    manager_ = x_.intern("MANAGER");
    read();
    // A tray host announces itself with a MANAGER message on the root when it takes the
    // selection: a new panel may want other colours.
    filter.addListener([this](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.type == manager_ && message.format == 32 &&
            message.data.data32[1] == selection_) {
            read();
            if (changed_) changed_();
        }
        return false;
    });
}

void X11TrayColors::read() {
    foreground_.reset();
    if (selection_ == XCB_NONE || colors_ == XCB_NONE) return;
    auto owner = fetchReply<xcb_get_selection_owner_reply_t>(
        x_.raw(), xcb_get_selection_owner_reply, xcb_get_selection_owner(x_.raw(), selection_));
    if (!owner || owner->owner == XCB_NONE) return;
    // Twelve 16-bit channels: foreground, error, warning and success as red, green, blue.
    auto values = x_.cardinals(owner->owner, colors_);
    if (!values || values->size() < 3) return;
    auto channel = [](uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, 0xffff)); };
    foreground_ =
        QColor::fromRgba64(channel((*values)[0]), channel((*values)[1]), channel((*values)[2]));
}

}  // namespace kestro
