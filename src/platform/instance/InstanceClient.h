#pragma once

#include <chrono>
#include <string>

namespace kestro {

// The asking end of the single-instance socket: one request line, one answer line. The whole
// exchange, connecting included, ends by the deadline however the instance behaves (stopped,
// swamped, silent), and the connection stays open until the answer is in: an instance that
// finds it closed drops the request instead of carrying it out for nobody.
class InstanceClient {
public:
    enum class Status {
        answered,    // `reply` holds the instance's answer
        noInstance,  // nothing listens there (no socket, or one left by an instance that died)
        failed,      // connected, but no answer came; `reply` says why
    };
    struct Result {
        Status status = Status::failed;
        std::string reply;  // printable: the answer as sanitised below, or the reason
    };

    static constexpr size_t kMaxShown = 200;

    // `longest` is the longest answer taken, for requests whose answer is a listing.
    static Result send(const std::string& socketPath, const std::string& request,
                       std::chrono::milliseconds timeout, size_t longest = kMaxShown);
    // Text from the other end made safe for a terminal: every byte outside printable ASCII
    // (control characters, escape sequences, broken encodings) becomes '?', and anything past
    // kMaxShown characters is cut off with "...".
    static std::string printable(const std::string& text, size_t longest = kMaxShown);
};

}  // namespace kestro
