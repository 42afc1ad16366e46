#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/DesktopKeyBindings.h"

namespace kestro {

// What one read of the desktop's key bindings found, and the lines it has for the log about
// sources it refused (a FIFO, a file or a value too large, a tool that did not answer).
struct DesktopBindingsRead {
    std::vector<DesktopKeyBinding> bindings;
    std::vector<std::string> warnings;
};

// Reads the desktop's key bindings on a thread of their own, so that a source that is slow or
// never answers (a file on a hung mount, a stuck tool) cannot hold up the interface: the caller
// waits only until a deadline. A read that misses it goes on; what it finds is taken at the next
// call, and until then the bindings of the last read that finished hold. No second read starts
// while one is still going.
class DesktopBindingsReader {
public:
    using Read = std::function<DesktopBindingsRead()>;
    using Log = std::function<void(const std::string&)>;

    // The usual read takes milliseconds; even on a busy machine far less than this.
    static constexpr std::chrono::milliseconds kDeadline{2000};

    explicit DesktopBindingsReader(Log log, std::chrono::milliseconds deadline = kDeadline);
    ~DesktopBindingsReader();
    DesktopBindingsReader(const DesktopBindingsReader&) = delete;
    DesktopBindingsReader& operator=(const DesktopBindingsReader&) = delete;

    // `read` must own everything it uses: it may outlive the call, and this object.
    std::vector<DesktopKeyBinding> read(Read read);

private:
    struct Pending;

    // Takes the result of the read that was going, when it has finished; true then.
    bool takeFinished();

    Log log_;
    std::chrono::milliseconds deadline_;
    std::shared_ptr<Pending> pending_;
    std::vector<DesktopKeyBinding> last_;
};

}  // namespace kestro
