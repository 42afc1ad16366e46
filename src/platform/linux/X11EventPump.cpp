#include "platform/linux/X11EventPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdlib>

namespace kestro {

X11EventPump::X11EventPump(xcb_connection_t* connection) : connection_(connection) {
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { drain(); });
    // A command that waits for a reply also reads the events that came before it; they sit in
    // the connection's queue with nothing left in the socket to say so. Each turn of the loop
    // looks there before it sleeps.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(
            QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr)) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                         [this] { drain(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, notifier_.get(),
                         [this] { drain(); });
    }
}

X11EventPump::~X11EventPump() = default;

void X11EventPump::addListener(Listener listener) {
    listeners_.push_back(std::move(listener));
}

void X11EventPump::drain() {
    // A listener's round trip may queue more events: they are handed out in this same loop.
    if (draining_) return;
    draining_ = true;
    while (auto* event = xcb_poll_for_event(connection_)) {
        dispatch(*event);
        std::free(event);
    }
    xcb_flush(connection_);
    draining_ = false;
    if (xcb_connection_has_error(connection_)) {
        // The server is gone: Qt's own connection ends the program; stop listening meanwhile.
        notifier_->setEnabled(false);
    }
}

void X11EventPump::dispatch(const xcb_generic_event_t& event) {
    // Errors of requests nobody checks: a window that went away between two requests, most
    // likely. Every reply is checked where it is read.
    if ((event.response_type & 0x7f) == 0) return;
    // Listeners may add listeners: iterate by index over the ones present now.
    for (size_t i = 0, n = listeners_.size(); i < n; ++i) listeners_[i](event);
}

}  // namespace kestro
