#include "platform/x11/X11TrayColors.h"

#include <QTimer>

#include <algorithm>
#include <string>

#include "platform/process/LinuxSystemLog.h"
#include "platform/x11/X11EventPump.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XReply.h"

namespace kestro {

X11TrayColors::X11TrayColors(XConnection& x, X11EventPump& events) : x_(x) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(x_.screenNumber());
    selection_ = x_.intern(name.c_str());
    colors_ = x_.intern("_NET_SYSTEM_TRAY_COLORS");
    read();
    // A tray host announces itself with a MANAGER message on the root when it takes the
    // selection: a new panel may want other colours.
    events.addListener([this](const xcb_generic_event_t& event) {
        // A panel whose theme changes (or that sets its colours only once its theme is loaded)
        // says so on the property itself.
        if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (owner_ != XCB_NONE && p.window == owner_ && p.atom == colors_) {
                read();
                if (changed_) changed_();
            }
            return false;
        }
        if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.type == x_.ewmh()->MANAGER && message.format == 32 &&
            message.data.data32[1] == selection_) {
            read();
            if (changed_) changed_();
        }
        return false;
    });
}

std::optional<QColor> X11TrayColors::iconColor(unsigned long iconWindow) {
    if (foreground_) return foreground_;
    // A panel that names no colour: contrast with what it shows around the icon.
    const auto behind =
        iconWindow ? panelBackgroundAround(static_cast<xcb_window_t>(iconWindow)) : std::nullopt;
    if (iconWindow && !behind) lookAgainSoon();
    if (behind) lookAgainLeft_ = kLooksAgain;
    if (!behind) {
        if (!panelIsDark_) return std::nullopt;
        return panelIsDark_() ? QColor(Qt::white) : QColor(Qt::black);
    }
    const double luminance =
        0.2126 * behind->redF() + 0.7152 * behind->greenF() + 0.0722 * behind->blueF();
    return luminance < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

void X11TrayColors::lookAgainSoon() {
    if (lookAgainScheduled_ || lookAgainLeft_ <= 0) return;
    lookAgainScheduled_ = true;
    --lookAgainLeft_;
    QTimer::singleShot(100, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        lookAgainScheduled_ = false;
        if (changed_) changed_();
    });
}

void X11TrayColors::read() {
    foreground_.reset();
    if (selection_ == XCB_NONE || colors_ == XCB_NONE) return;
    auto owner = fetchReply<xcb_get_selection_owner_reply_t>(
        x_.raw(), xcb_get_selection_owner_reply, xcb_get_selection_owner(x_.raw(), selection_));
    if (!owner || owner->owner == XCB_NONE) return;
    if (owner->owner != owner_ &&
        x_.addEventMask(owner->owner, XCB_EVENT_MASK_PROPERTY_CHANGE).has_value())
        owner_ = owner->owner;
    // Twelve 16-bit channels: foreground, error, warning and success as red, green, blue.
    auto values = x_.cardinals(owner->owner, colors_);
    if (!values || values->size() < 3) return;
    auto channel = [](uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, 0xffff)); };
    foreground_ =
        QColor::fromRgba64(channel((*values)[0]), channel((*values)[1]), channel((*values)[2]));
    if (LinuxSystemLog::tracing())
        LinuxSystemLog::diagnostic("Kestro: the tray asks for icons in " +
                                   foreground_->name().toStdString());
}

}  // namespace kestro

namespace kestro {

std::optional<QColor> X11TrayColors::panelBackgroundAround(xcb_window_t icon) {
    xcb_connection_t* c = x_.raw();
    // Both questions about a window go out before either answer is awaited: one wait, not two.
    auto place = [&](xcb_window_t w) -> std::optional<XRect> {
        const auto geometry = xcb_get_geometry(c, w);
        const auto origin = xcb_translate_coordinates(c, w, x_.root(), 0, 0);
        auto g = fetchReply<xcb_get_geometry_reply_t>(c, xcb_get_geometry_reply, geometry);
        auto t = fetchReply<xcb_translate_coordinates_reply_t>(c, xcb_translate_coordinates_reply,
                                                               origin);
        if (!g || !t) return std::nullopt;
        return XRect{t->dst_x, t->dst_y, g->width, g->height};
    };
    const auto mine = place(icon);
    if (!mine || mine->width <= 0) return std::nullopt;
    // Tray hosts wrap each icon in windows of its own size: the panel is the first ancestor
    // with room around the icon.
    std::optional<XRect> panel;
    xcb_window_t w = icon;
    for (int depth = 0; depth < 8 && !panel; ++depth) {
        auto tree =
            fetchReply<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, xcb_query_tree(c, w));
        if (!tree || tree->parent == XCB_NONE || tree->parent == x_.root()) return std::nullopt;
        w = tree->parent;
        auto r = place(w);
        if (r && r->height > mine->height + 2) panel = r;
    }
    if (!panel) return std::nullopt;
    // A strip of the panel just above the icon, else just below: the panel's own background.
    int16_t y;
    if (mine->y - 2 >= panel->y)
        y = static_cast<int16_t>(mine->y - 2);
    else if (mine->y + mine->height + 1 < panel->y + panel->height)
        y = static_cast<int16_t>(mine->y + mine->height + 1);
    else
        return std::nullopt;
    auto image = fetchReply<xcb_get_image_reply_t>(
        c, xcb_get_image_reply,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x_.root(), static_cast<int16_t>(mine->x), y,
                      static_cast<uint16_t>(mine->width), 1, ~0u));
    // Only the usual 24-bit colour in 32-bit little-endian pixels is read.
    if (!image || image->depth < 24 ||
        xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    const int length = xcb_get_image_data_length(image.get());
    if (length < mine->width * 4) return std::nullopt;
    const uint8_t* p = xcb_get_image_data(image.get());
    long r = 0, g = 0, b = 0;
    for (int i = 0; i < mine->width; ++i) {
        b += p[i * 4];
        g += p[i * 4 + 1];
        r += p[i * 4 + 2];
    }
    return QColor(static_cast<int>(r / mine->width), static_cast<int>(g / mine->width),
                  static_cast<int>(b / mine->width));
}

}  // namespace kestro
