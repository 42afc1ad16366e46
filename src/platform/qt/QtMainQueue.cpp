#include "platform/qt/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
int milliseconds(double seconds) {
    return static_cast<int>(std::clamp(std::llround(seconds * 1000.0), 0LL, 0x7fffffffLL));
}
}  // namespace

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(std::function<void()> work) {
    // A posted call, not a zero timer: posted calls run in the order they were queued.
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

void QtMainQueue::asyncAfter(double seconds, std::function<void()> work) {
    QTimer::singleShot(milliseconds(seconds), Qt::PreciseTimer, context_.get(), std::move(work));
}

MainQueue::TimerId QtMainQueue::scheduleRepeating(double interval, std::function<void()> tick) {
    auto* timer = new QTimer(context_.get());
    timer->setInterval(std::max(1, milliseconds(interval)));
    QObject::connect(timer, &QTimer::timeout, context_.get(), std::move(tick));
    timer->start();
    const TimerId id = nextTimer_++;
    timers_[id] = timer;
    return id;
}

void QtMainQueue::cancelTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The tick that cancels may be running inside this timer's signal: delete it later.
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

}  // namespace kestro
