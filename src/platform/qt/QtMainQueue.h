#pragma once

#include <QObject>

#include <map>
#include <memory>

#include "platform/MainQueue.h"

class QTimer;

namespace kestro {

// The main queue on Qt's event loop. Work queued here is dropped, not run, once the queue is
// destroyed.
class QtMainQueue : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void async(std::function<void()> work) override;
    void asyncAfter(double seconds, std::function<void()> work) override;
    TimerId scheduleRepeating(double interval, std::function<void()> tick) override;
    void cancelTimer(TimerId timer) override;

private:
    std::unique_ptr<QObject> context_;
    std::map<TimerId, QTimer*> timers_;
    TimerId nextTimer_ = 1;
};

}  // namespace kestro
