#include "platform/x11/XInputMouseMonitors.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "platform/process/LinuxSystemLog.h"
#include "platform/x11/XReply.h"

namespace kestro {

namespace {

constexpr uint32_t kLeftButton = 1;
constexpr uint16_t kAllMasterDevices = XCB_INPUT_DEVICE_ALL_MASTER;

struct RawMask {
    xcb_input_event_mask_t head;
    uint32_t bits;
};

RawMask rawMask(bool motion) {
    RawMask mask{};
    mask.head.deviceid = kAllMasterDevices;
    mask.head.mask_len = 1;
    mask.bits =
        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    if (motion) mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    return mask;
}

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

// Qt marks the widget the pointer is in on enter and leave, so this costs no round trip. The
// overlay never counts: it takes no input and so never sees the pointer enter.
bool XInputMouseMonitors::pointerOverOwnWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->underMouse()) return true;
    return false;
}

XInputMouseMonitors::XInputMouseMonitors() : trace_(LinuxSystemLog::tracing()) {}

XInputMouseMonitors::~XInputMouseMonitors() {
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<MonitorToken> XInputMouseMonitors::addGlobalMonitor(
    uint64_t mask, std::function<void(const MouseEvent&)> handler) {
    if (!handler || !ensureSelected()) return std::nullopt;
    monitors_.push_back(
        std::make_unique<Monitor>(Monitor{nextToken_, mask, std::move(handler), {}}));
    return nextToken_++;
}

std::optional<MonitorToken> XInputMouseMonitors::addLocalMonitor(
    uint64_t mask, std::function<MouseEvent(const MouseEvent&)> handler) {
    if (!handler || !ensureSelected()) return std::nullopt;
    monitors_.push_back(
        std::make_unique<Monitor>(Monitor{nextToken_, mask, {}, std::move(handler)}));
    return nextToken_++;
}

// Qt has already negotiated XInput 2.2 on its connection and selects events of its own for all
// devices; selecting for all master devices adds ours beside them without touching Qt's.
bool XInputMouseMonitors::ensureSelected() {
    if (selected_) return true;
    xcb_connection_t* c = qtConnection();
    if (!c) return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present) return false;
    xinputOpcode_ = ext->major_opcode;

    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    RawMask mask = rawMask(false);
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head));
    if (error) {
        std::free(error);
        return false;
    }
    readPointerMapping();
    if (!filterInstalled_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
    selected_ = true;
    return true;
}

// One request and no reply: the press and the release of a drag each cost a message, and every
// motion outside a drag costs nothing at all.
void XInputMouseMonitors::select(bool motion) {
    xcb_connection_t* c = qtConnection();
    if (!c) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    RawMask mask = rawMask(motion);
    xcb_input_xi_select_events(c, root, 1, &mask.head);
    xcb_flush(c);
}

void XInputMouseMonitors::readPointerMapping() {
    xcb_connection_t* c = qtConnection();
    if (!c) return;
    auto reply = fetchReply<xcb_get_pointer_mapping_reply_t>(c, xcb_get_pointer_mapping_reply,
                                                             xcb_get_pointer_mapping(c));
    if (!reply) return;
    const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
    pointerMapping_.assign(map, map + xcb_get_pointer_mapping_map_length(reply.get()));
}

bool XInputMouseMonitors::isLogicalLeft(uint32_t physicalButton) const {
    if (physicalButton >= 1 && physicalButton <= pointerMapping_.size())
        return pointerMapping_[physicalButton - 1] == kLeftButton;
    return physicalButton == kLeftButton;
}

bool XInputMouseMonitors::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        if (reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_POINTER)
            readPointerMapping();
        return false;
    }
    if (type != XCB_GE_GENERIC) return false;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (ge->extension != xinputOpcode_) return false;

    // A raw event of a master pointer names the slave that caused it as its source; the slave's
    // own copy (if anyone selected it) has both ids equal and is skipped, so each movement counts
    // once.
    auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
    if (raw->deviceid == raw->sourceid) return false;

    switch (ge->event_type) {
        case XCB_INPUT_RAW_BUTTON_PRESS:
            if (!leftButtonDown_ && isLogicalLeft(raw->detail)) {
                leftButtonDown_ = raw->detail;
                dragElsewhere_ = desktopDragOwner().has_value();
                // No motion is wanted from a drag the desktop handles.
                if (!dragElsewhere_) select(true);
                if (buttonObserver_) buttonObserver_(true);
                deliver(MouseEventType::leftMouseDown);
                if (trace_) LinuxSystemLog::diagnostic("Kestro: left button down handled");
            }
            break;
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            if (leftButtonDown_ && raw->detail == leftButtonDown_) {
                leftButtonDown_ = 0;
                if (!dragElsewhere_) select(false);
                dragElsewhere_ = false;
                if (buttonObserver_) buttonObserver_(false);
                deliver(MouseEventType::leftMouseUp);
                if (trace_) LinuxSystemLog::diagnostic("Kestro: left button up handled");
            }
            break;
        case XCB_INPUT_RAW_MOTION:
            if (leftButtonDown_ && !dragElsewhere_) deliver(MouseEventType::leftMouseDragged);
            break;
        default:
            break;
    }
    return false;
}

void XInputMouseMonitors::deliver(MouseEventType type) {
    const uint64_t bit = maskBit(type);
    const MouseEvent event{type};
    // As the app expects of the platform, an event goes either to the local monitors (it is for
    // one of this program's windows) or to the global ones, never to both: handling a press twice
    // would read the pointer twice, the second time perhaps far along a fast drag.
    const bool own = pointerOverOwnWindow();
    // A handler may add a monitor: only the monitors present now see this event.
    const size_t count = monitors_.size();
    for (size_t i = 0; i < count; ++i) {
        const Monitor& monitor = *monitors_[i];
        if (!(monitor.mask & bit)) continue;
        if (monitor.global && !own)
            monitor.global(event);
        else if (monitor.local && own)
            monitor.local(event);
    }
}

}  // namespace kestro
