#pragma once

#include <functional>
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
    // Runs the releases registered below, each once.
    void handOverInstance() override;
    void addHandOver(std::function<void()> release) { handOvers_.push_back(std::move(release)); }

private:
    std::vector<std::function<void()>> handOvers_;
};

}  // namespace kestro
