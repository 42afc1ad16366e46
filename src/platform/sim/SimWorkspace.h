#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Workspace.h"

namespace kestro {

class SimWorkspace : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    std::vector<RunningApplication> runningApplications() override { return apps_; }
    void addActivationObserver(
        std::function<void(const std::optional<RunningApplication>&)> observer) override;
    bool openURL(const std::string& url) override;
    std::optional<std::string> windowControlSettingsURL() override { return settingsURL_; }

    // Adds or replaces the running application with that process id.
    void addApp(RunningApplication app);
    void removeApp(int32_t pid);
    // Sets the frontmost application without any notice.
    void setFrontmost(std::optional<int32_t> pid) { frontmost_ = pid; }
    // Makes `pid` frontmost and tells every activation observer.
    void activate(int32_t pid);
    // Delivers an activation notice as given, without changing the frontmost application.
    void notifyActivation(const std::optional<RunningApplication>& app);

    void setWindowControlSettingsURL(std::optional<std::string> url) { settingsURL_ = url; }
    void setOpenURLResult(bool result) { openResult_ = result; }
    const std::vector<std::string>& openedURLs() const { return opened_; }
    std::size_t observerCount() const { return observers_.size(); }

private:
    std::vector<RunningApplication> apps_;
    std::optional<int32_t> frontmost_;
    std::vector<std::function<void(const std::optional<RunningApplication>&)>> observers_;
    std::optional<std::string> settingsURL_ = "help:kestro/window-control";
    bool openResult_ = true;
    std::vector<std::string> opened_;
};

}  // namespace kestro
