#pragma once

#include <map>
#include <memory>

#include "platform/instance/InstanceServer.h"

class QSocketNotifier;
class QTimer;

namespace kestro {

// Serves the single-instance socket from Qt's main loop: the listening socket and every open
// connection are watched for input, and a timer wakes the server when the earliest connection
// runs out of time. The server never blocks, so neither does the loop.
class QtInstanceWatcher {
public:
    QtInstanceWatcher(InstanceServer& server, InstanceServer::Handler handler,
                      InstanceServer::Log log);
    ~QtInstanceWatcher();
    QtInstanceWatcher(const QtInstanceWatcher&) = delete;
    QtInstanceWatcher& operator=(const QtInstanceWatcher&) = delete;

private:
    void serve();
    // Watches exactly the server's connections, and sets the timer to its next deadline.
    void follow();
    QSocketNotifier* watch(int fd);

    InstanceServer& server_;
    InstanceServer::Handler handler_;
    InstanceServer::Log log_;
    std::unique_ptr<QSocketNotifier> listening_;
    std::map<int, QSocketNotifier*> connections_;
    std::unique_ptr<QTimer> deadline_;
};

}  // namespace kestro
