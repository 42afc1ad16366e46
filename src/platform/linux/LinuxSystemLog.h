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
};

}  // namespace kestro
