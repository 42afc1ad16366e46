#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestro {

class ProcessService {
public:
    virtual ~ProcessService() = default;

    virtual int32_t processIdentifier() const = 0;
    // The program itself on disk (the executable), used to start a new instance.
    virtual std::string executablePath() const = 0;
    // Starts a program directly, with no shell between; false when it could not be started.
    virtual bool launch(const std::string& executable,
                        const std::vector<std::string>& arguments) = 0;
    // Ends the main loop; the process then exits.
    virtual void terminate() = 0;
    // Gives up what makes this process the running instance (the single-instance socket and
    // the global shortcuts), so that an instance started right after can take them over while
    // this one winds down.
    virtual void handOverInstance() = 0;
    // Takes back what handOverInstance() gave up, when no new instance came for it. False when
    // another process is the running instance by now; this one then has nothing to do.
    virtual bool takeBackInstance() = 0;
    // True once another process answers as the running instance.
    virtual bool instanceRunsElsewhere() = 0;
};

class SystemLog {
public:
    virtual ~SystemLog() = default;
    // One line, already carrying its "Kestro: " prefix.
    virtual void log(const std::string& line) = 0;
};

}  // namespace kestro
