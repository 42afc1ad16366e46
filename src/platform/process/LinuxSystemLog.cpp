/*
 * Each line goes to standard error through diagnostic; log and fatal then send it to syslog with
 * different priorities.
 */
#include "platform/process/LinuxSystemLog.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestro {

LinuxSystemLog::LinuxSystemLog() {
    openlog("kestro", LOG_PID, LOG_USER);
}

LinuxSystemLog::~LinuxSystemLog() {
    closelog();
}

void LinuxSystemLog::log(const std::string& line) {
    diagnostic(line);
    // The line is passed as an argument, so a percent sign in it is not read as a format.
    syslog(LOG_NOTICE, "%s", line.c_str());
}

void LinuxSystemLog::diagnostic(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void LinuxSystemLog::fatal(const std::string& line) {
    diagnostic(line);
    syslog(LOG_ERR, "%s", line.c_str());
}

bool LinuxSystemLog::tracing() {
    const char* trace = std::getenv("KESTRO_TRACE");
    return trace && *trace && std::strcmp(trace, "0") != 0;
}

}  // namespace kestro
