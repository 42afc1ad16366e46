#pragma once

#include <chrono>
#include <string>

namespace kestro {

// The asking end of the single-instance socket: one request line, one answer line.
class InstanceClient {
public:
    enum class Status {
        answered,    // `reply` holds the instance's answer
        noInstance,  // nothing listens there (no socket, or one left by an instance that died)
        failed,      // connected, but no answer came; `reply` says why
    };
    struct Result {
        Status status = Status::failed;
        std::string reply;
    };

    static Result send(const std::string& socketPath, const std::string& request,
                       std::chrono::milliseconds timeout);
};

}  // namespace kestro
