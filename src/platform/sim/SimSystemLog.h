/*
 * Keeps each logged line in memory, in order, for a test to read.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/ProcessService.h"

namespace kestro {

class SimSystemLog : public SystemLog {
public:
    void log(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

}  // namespace kestro
