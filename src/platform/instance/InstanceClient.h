#pragma once

#include <chrono>
#include <string>

namespace kestro {

// The asking end of the single-instance socket: one request line, one answer line. The whole
// exchange, connecting included, ends by the deadline however the instance behaves (stopped,
// swamped, silent), and the connection stays open until the answer is in: an instance that
// finds it closed drops the request instead of carrying it out for nobody. An instance that turns
// the request away unread because it serves as many clients as it takes is asked again until the
// deadline.
class InstanceClient {
public:
    using Clock = std::chrono::steady_clock;

    enum class Status {
        answered,    // `reply` holds the instance's answer
        noInstance,  // nothing listens there (no socket, or one left by an instance that died)
        failed,      // connected, but no answer came; `reply` says why
        busy,        // turned away unread until the deadline: nothing was done
    };
    struct Result {
        Status status = Status::failed;
        std::string reply;  // printable: the answer as sanitised below, or the reason
    };

    static constexpr size_t kMaxShown = 200;
    // The instance's answer to a client it turns away unread.
    static constexpr const char* kBusy = "error busy";

    // `longest` is the longest answer taken, for requests whose answer is a listing.
    static Result send(const std::string& socketPath, const std::string& request,
                       std::chrono::milliseconds timeout, size_t longest = kMaxShown);
    // Text from the other end made safe for a terminal: every byte outside printable ASCII
    // (control characters, escape sequences, broken encodings) becomes '?', and anything past
    // kMaxShown characters is cut off with "...".
    static std::string printable(const std::string& text, size_t longest = kMaxShown);

private:
    // One connection, one request, one answer.
    static Result exchange(const std::string& socketPath, const std::string& request,
                           Clock::time_point deadline, size_t longest);
};

}  // namespace kestro
