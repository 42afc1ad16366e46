/*
 * Input on the listening socket, input on a connection and the timer all end in the same serve():
 * the server does what it can, then follow() brings the notifiers and the timer into line with
 * what the server now reports. connections_ only mirrors the server's list, so it is changed
 * nowhere but in follow().
 */
#include "platform/qt/QtInstanceWatcher.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace kestro {

namespace {

// A notifier may be the one whose signal is being delivered: it goes once the loop is back.
void retire(QSocketNotifier* notifier) {
    notifier->setEnabled(false);
    notifier->deleteLater();
}

}  // namespace

QtInstanceWatcher::QtInstanceWatcher(InstanceServer& server, InstanceServer::Handler handler,
                                     InstanceServer::Log log)
    : server_(server),
      handler_(std::move(handler)),
      log_(std::move(log)),
      deadline_(std::make_unique<QTimer>()) {
    deadline_->setSingleShot(true);
    QObject::connect(deadline_.get(), &QTimer::timeout, [this] { serve(); });
    // Without a descriptor nothing here is started, so serve() is never called.
    if (server_.descriptor() < 0) return;
    listening_ = std::make_unique<QSocketNotifier>(server_.descriptor(), QSocketNotifier::Read);
    QObject::connect(listening_.get(), &QSocketNotifier::activated, [this] { serve(); });
    // Connections may have come in before the loop started watching.
    QTimer::singleShot(0, listening_.get(), [this] { serve(); });
}

QtInstanceWatcher::~QtInstanceWatcher() {
    // These are raw pointers, unlike listening_ and deadline_; once disabled they no longer call
    // back into this object.
    for (auto& [fd, notifier] : connections_) retire(notifier);
}

void QtInstanceWatcher::serve() {
    server_.serve(handler_, log_);
    follow();
}

void QtInstanceWatcher::follow() {
    const auto open = server_.connections();
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (std::find(open.begin(), open.end(), it->first) == open.end()) {
            retire(it->second);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    for (int fd : open)
        if (!connections_.count(fd)) connections_[fd] = watch(fd);

    if (auto next = server_.nextDeadline()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            *next - InstanceServer::Clock::now());
        // The cast drops fractions, so 2.7 ms left gives 2, and the added 1 makes it 3: the timer
        // is not set short of the deadline. A deadline already past gives 1 ms.
        deadline_->start(static_cast<int>(std::max<long long>(wait.count(), 0)) + 1);
    } else {
        deadline_->stop();
    }
}

QSocketNotifier* QtInstanceWatcher::watch(int fd) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { serve(); });
    return notifier;
}

}  // namespace kestro
