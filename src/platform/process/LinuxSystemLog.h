#pragma once

#include <string>

#include "platform/ProcessService.h"

namespace kestro {

// Log lines go to standard error and to syslog under the name "kestro".
class LinuxSystemLog : public SystemLog {
public:
    LinuxSystemLog();
    ~LinuxSystemLog() override;

    void log(const std::string& line) override;
    // Lines about the desktop that help to follow what Kestro does: standard error only.
    static void diagnostic(const std::string& line);
    // Why the program cannot go on: standard error and syslog, as an error.
    static void fatal(const std::string& line);
    // KESTRO_TRACE set to anything but "0": the program also says where its controls are and
    // when it has handled what tests wait on.
    static bool tracing();
};

}  // namespace kestro
