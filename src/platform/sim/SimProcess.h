#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ProcessService.h"

namespace kestro {

class SimProcess : public ProcessService {
public:
    struct Launch {
        std::string executable;
        std::vector<std::string> arguments;
    };

    int32_t processIdentifier() const override { return pid; }
    std::string executablePath() const override { return executable; }
    bool launch(const std::string& exe, const std::vector<std::string>& arguments) override;
    void terminate() override { ++terminateCount; }
    void handOverInstance() override { handOverBeforeLaunch.push_back(launches.size()); }
    bool takeBackInstance() override {
        ++takeBackCount;
        return takeBackResult;
    }
    bool instanceRunsElsewhere() override { return runsElsewhere; }

    int32_t pid = 4242;
    std::string executable = "sim/bin/kestro";
    bool launchResult = true;
    std::vector<Launch> launches;
    int terminateCount = 0;
    // For each hand-over, how many launches had happened before it.
    std::vector<size_t> handOverBeforeLaunch;
    // Whether a new instance has come up (set by a test when it "starts").
    bool runsElsewhere = false;
    // False: another process holds the instance by the time this one asks for it back.
    bool takeBackResult = true;
    int takeBackCount = 0;
};

}  // namespace kestro
