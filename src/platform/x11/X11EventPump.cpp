#include "platform/x11/X11EventPump.h"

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
    // the connection's queue with nothing left in the socket to say so. Before the loop sleeps
    // it hands those out, and so does every turn: a look at the queue, no system call, so a busy
    // loop (a drag's motion) pays nothing for it.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(
            QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr)) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                         [this] {
                             drainQueued();
                             // Requests nobody waits for leave before the sleep.
                             xcb_flush(connection_);
                         });
        // A loop that never sleeps (processEvents() in a wait) only says it woke.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, notifier_.get(),
                         [this] { drainQueued(); });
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

void X11EventPump::drainQueued() {
    if (draining_) return;
    draining_ = true;
    while (auto* event = xcb_poll_for_queued_event(connection_)) {
        dispatch(*event);
        std::free(event);
    }
    draining_ = false;
}

void X11EventPump::dispatch(const xcb_generic_event_t& event) {
    // Errors of requests nobody checks: a window that went away between two requests, most
    // likely. Every reply is checked where it is read.
    if ((event.response_type & 0x7f) == 0) return;
    // Listeners may add listeners: iterate by index over the ones present now.
    for (size_t i = 0, n = listeners_.size(); i < n; ++i) listeners_[i](event);
}

}  // namespace kestro
