#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/Workspace.h"

namespace kestro {

class MirrorLink;

// Applications as the compositor shows them: the processes that own windows. An application is
// named by its desktop file name (Wayland clients say it) or else its window class.
class MirrorWorkspace : public Workspace {
public:
    explicit MirrorWorkspace(MirrorLink& session) : session_(session) {}

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> applicationOfWindow(const AXElement& window,
                                                          int32_t pid) override;
    void addActivationObserver(
        std::function<void(const std::optional<RunningApplication>&)> observer) override;
    bool openURL(const std::string& url) override;
    std::optional<std::string> windowControlSettingsURL() override { return std::nullopt; }

    // A new snapshot: tells the observers when another application became active.
    void stateChanged();

private:
    std::vector<std::function<void(const std::optional<RunningApplication>&)>> observers_;
    std::optional<int32_t> lastActivePid_;
    MirrorLink& session_;
};

}  // namespace kestro
