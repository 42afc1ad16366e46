#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ProcessService.h"

namespace kestro {

class LinuxProcessService : public ProcessService {
public:
    // Records where the executable is now: once a package upgrade has replaced the file,
    // /proc/self/exe names it "... (deleted)", while the recorded path leads to the new one.
    LinuxProcessService();

    int32_t processIdentifier() const override;
    std::string executablePath() const override { return executable_; }
    bool launch(const std::string& executable, const std::vector<std::string>& arguments) override;
    // Quits Qt's event loop; main() then returns.
    void terminate() override;
    // Runs the releases registered below, in order, once until taken back.
    void handOverInstance() override;
    // Runs the take-backs in the opposite order and stops at the first refused one.
    bool takeBackInstance() override;
    bool instanceRunsElsewhere() override { return successorProbe_ && successorProbe_(); }

    // One thing that makes this process the instance: `release` gives it up, `takeBack` takes
    // it again and returns false when another process holds it by now.
    void addHandOver(std::function<void()> release, std::function<bool()> takeBack);
    // Tells whether another process now answers as the running instance.
    void setSuccessorProbe(std::function<bool()> probe) { successorProbe_ = std::move(probe); }

    // The path /proc/self/exe gives, without the mark of a deleted file.
    static std::string readExecutablePath();

private:
    struct Holding {
        std::function<void()> release;
        std::function<bool()> takeBack;
    };

    std::string executable_;
    std::vector<Holding> holdings_;
    bool handedOver_ = false;
    std::function<bool()> successorProbe_;
};

}  // namespace kestro
