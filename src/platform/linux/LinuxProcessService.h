#pragma once

#include <string>
#include <vector>

#include "platform/ProcessService.h"

namespace kestro {

class LinuxProcessService : public ProcessService {
public:
    int32_t processIdentifier() const override;
    std::string executablePath() const override;
    bool launch(const std::string& executable, const std::vector<std::string>& arguments) override;
    // Quits Qt's event loop; main() then returns.
    void terminate() override;
};

}  // namespace kestro
