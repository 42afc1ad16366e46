#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventMonitors.h"

namespace kestro {

class SimEventMonitors : public EventMonitors {
public:
    std::optional<MonitorToken> addGlobalMonitor(
        uint64_t mask, std::function<void(const MouseEvent&)> handler) override;
    std::optional<MonitorToken> addLocalMonitor(
        uint64_t mask, std::function<MouseEvent(const MouseEvent&)> handler) override;

    // Delivers the event to every global monitor whose mask covers it, then, when asked, to the
    // local ones. Returns what the last local monitor returned (the event itself when none ran).
    MouseEvent inject(const MouseEvent& event, bool includeLocal = false);
    // The platform refuses new monitors (they get no token).
    void setRefuseMonitors(bool refuse) { refuse_ = refuse; }
    std::optional<std::string> desktopDragOwner() const override { return dragOwner_; }
    void setDesktopDragOwner(std::optional<std::string> owner) { dragOwner_ = std::move(owner); }

    std::size_t globalCount() const { return global_.size(); }
    std::size_t localCount() const { return local_.size(); }
    std::vector<uint64_t> globalMasks() const;
    std::vector<uint64_t> localMasks() const;

private:
    struct Global {
        uint64_t mask;
        std::function<void(const MouseEvent&)> handler;
    };
    struct Local {
        uint64_t mask;
        std::function<MouseEvent(const MouseEvent&)> handler;
    };
    bool refuse_ = false;
    std::optional<std::string> dragOwner_;
    MonitorToken next_ = 1;
    std::vector<Global> global_;
    std::vector<Local> local_;
};

}  // namespace kestro
