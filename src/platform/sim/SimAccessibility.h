#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/sim/SimElement.h"

namespace kestro {

class SimMainQueue;

// The window-access tree in memory. Applications and windows are added by the test; reads and
// writes behave like the real service, can be made to fail one by one, and writes are recorded.
class SimAccessibility : public Accessibility {
public:
    struct Write {
        SimElementPtr element;
        std::string attribute;
        AXValue value;
        double time = 0;
        AXError result = kAXErrorSuccess;
    };

    explicit SimAccessibility(const SimMainQueue& clock);

    // The application element of `pid`, created on first use.
    SimElementPtr addApp(int32_t pid);
    // A window appended to the application's window list and placed on top of every other window.
    SimElementPtr addWindow(int32_t pid, Rect axFrame);
    // An element nested directly under `parent` (a window or another child).
    SimElementPtr addChild(const SimElementPtr& parent, std::string role = "AXGroup");
    // Makes the window's application the focused one and the window its focused window.
    void focus(const SimElementPtr& window);
    void setFocusedApp(std::optional<int32_t> pid);
    void raise(const SimElementPtr& window);
    // The window answers kAXErrorInvalidUIElement from now on and leaves its application's list.
    void close(const SimElementPtr& window);
    // The application and its windows vanish.
    void quit(int32_t pid);

    void failRead(const SimElementPtr& element, const std::string& attribute, AXError error);
    void failWrite(const SimElementPtr& element, const std::string& attribute, AXError error);
    void failGetPid(const SimElementPtr& element, AXError error);
    // The next reads of `attribute` return `value` regardless of the element's state.
    void overrideRead(const SimElementPtr& element, const std::string& attribute, AXValue value);
    // Hit-testing returns this element (or fails with `error` when it is set).
    void setElementAtPoint(SimElementPtr element) { hitOverride_ = std::move(element); }
    void failElementAtPoint(AXError error) { hitError_ = error; }

    void setTrusted(bool trusted) { trusted_ = trusted; }
    // What the desktop says keeps window control away while untrusted.
    void setObstacle(WindowControlObstacle obstacle) { obstacle_ = obstacle; }
    void setObstacleHolder(std::optional<ObstacleHolder> holder) { holder_ = std::move(holder); }
    // Every read and write fails with kAXErrorAPIDisabled, as without window control at all.
    void setAPIDisabled(bool disabled) { apiDisabled_ = disabled; }
    int promptCount() const { return prompts_; }
    const std::vector<Write>& writes() const { return writes_; }
    // Successful writes of one attribute, optionally only to one element.
    std::vector<Write> writesOf(const std::string& attribute,
                                const SimElementPtr& element = nullptr) const;
    void clearWrites() { writes_.clear(); }
    SimElementPtr systemWide() const { return systemWide_; }
    SimElementPtr app(int32_t pid) const;

    AXElement createSystemWide() override { return systemWide_; }
    AXElement createApplication(int32_t pid) override;
    AXError copyAttributeValue(const AXElement& element, const std::string& attribute,
                               AXValue& value) override;
    AXError setAttributeValue(const AXElement& element, const std::string& attribute,
                              const AXValue& value) override;
    AXError copyElementAtPosition(const AXElement& systemWide, float x, float y,
                                  AXElement& element) override;
    AXError getPid(const AXElement& element, int32_t& pid) override;
    bool isProcessTrusted() override { return trusted_; }
    bool isProcessTrustedWithOptions(bool prompt) override;
    WindowControlObstacle windowControlObstacle() override {
        return trusted_ ? WindowControlObstacle::none : obstacle_;
    }
    std::optional<ObstacleHolder> windowControlObstacleHolder() override {
        return trusted_ ? std::nullopt : holder_;
    }

private:
    AXError read(const SimElement& e, const std::string& attribute, AXValue& value) const;
    AXError write(SimElement& e, const std::string& attribute, const AXValue& value);

    const SimMainQueue& clock_;
    SimElementPtr systemWide_;
    std::map<int32_t, SimElementPtr> apps_;
    std::vector<SimElementPtr> stacking_;  // bottom to top
    std::optional<int32_t> focusedApp_;
    SimElementPtr hitOverride_;
    AXError hitError_ = kAXErrorSuccess;
    std::vector<Write> writes_;
    bool trusted_ = true;
    WindowControlObstacle obstacle_ = WindowControlObstacle::noWindowManager;
    std::optional<ObstacleHolder> holder_;
    bool apiDisabled_ = false;
    int prompts_ = 0;
};

}  // namespace kestro
