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

    int32_t pid = 4242;
    std::string executable = "sim/bin/kestro";
    bool launchResult = true;
    std::vector<Launch> launches;
    int terminateCount = 0;
    // For each hand-over, how many launches had happened before it.
    std::vector<size_t> handOverBeforeLaunch;
};

}  // namespace kestro
