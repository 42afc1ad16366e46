#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/mirror/DesktopMirror.h"

namespace kestro {

class MirrorLink;

// Window access through the script's snapshot. Positions are in top-left coordinates relative
// to the primary output; a window's frame is the compositor's frame (decorations in, shadows out).
// Writes become one frame command per window and turn, carried out by the script.
class MirrorAccessibility : public Accessibility {
public:
    explicit MirrorAccessibility(MirrorLink& session);

    AXElement createSystemWide() override;
    AXElement createApplication(int32_t pid) override;
    AXError copyAttributeValue(const AXElement& element, const std::string& attribute,
                               AXValue& value) override;
    AXError setAttributeValue(const AXElement& element, const std::string& attribute,
                              const AXValue& value) override;
    AXError copyElementAtPosition(const AXElement& systemWide, float x, float y,
                                  AXElement& element) override;
    AXError getPid(const AXElement& element, int32_t& pid) override;
    // Windows can be controlled once the script has reported.
    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(bool prompt) override;
    WindowControlObstacle windowControlObstacle() override;
    std::optional<ObstacleHolder> windowControlObstacleHolder() override;
    // What the backend knows of why its compositor's side is not there, and who is in the way
    // when that is another program.
    void setObstacle(std::function<WindowControlObstacle()> obstacle,
                     std::function<std::optional<ObstacleHolder>()> holder = {}) {
        obstacle_ = std::move(obstacle);
        holder_ = std::move(holder);
    }

    // Turns the writes of this turn into frame commands.
    void flushWrites();

private:
    struct Pending {
        std::optional<Point> position;
        std::optional<Size> size;
    };
    const DesktopMirror::Window* windowOf(const std::string& id) const;
    AXError readApplication(int32_t pid, const std::string& attribute, AXValue& value);
    AXError readWindow(const DesktopMirror::Window& window, const std::string& attribute,
                       AXValue& value);

    MirrorLink& session_;
    std::function<WindowControlObstacle()> obstacle_;
    std::function<std::optional<ObstacleHolder>()> holder_;
    std::map<std::string, Pending> pending_;
    // The size each window was last asked to take, for position-only writes: a Wayland window
    // reports its old size until it has drawn the new one.
    std::map<std::string, Size> lastSizes_;
};

}  // namespace kestro
