/*
 * Keeps global and local mouse monitors in two lists and delivers injected events to them in the
 * order they were added. Both lists draw tokens from one counter, so no two monitors share a
 * token, and a refused monitor uses none up.
 */
#include "platform/sim/SimEventMonitors.h"

namespace kestro {

std::optional<MonitorToken> SimEventMonitors::addGlobalMonitor(
    uint64_t mask, std::function<void(const MouseEvent&)> handler) {
    if (refuse_) return std::nullopt;
    global_.push_back({mask, std::move(handler)});
    return next_++;
}

std::optional<MonitorToken> SimEventMonitors::addLocalMonitor(
    uint64_t mask, std::function<MouseEvent(const MouseEvent&)> handler) {
    if (refuse_) return std::nullopt;
    local_.push_back({mask, std::move(handler)});
    return next_++;
}

MouseEvent SimEventMonitors::inject(const MouseEvent& event, bool includeLocal) {
    uint64_t bit = maskBit(event.type);
    // Loops over a copy, so a handler may add monitors; those first hear the next event.
    for (auto monitors = global_; auto& m : monitors)
        if (m.mask & bit) m.handler(event);
    MouseEvent result = event;
    if (includeLocal)
        for (auto monitors = local_; auto& m : monitors)
            if (m.mask & bit) result = m.handler(event);
    return result;
}

std::vector<uint64_t> SimEventMonitors::globalMasks() const {
    std::vector<uint64_t> out;
    for (const auto& m : global_) out.push_back(m.mask);
    return out;
}

std::vector<uint64_t> SimEventMonitors::localMasks() const {
    std::vector<uint64_t> out;
    for (const auto& m : local_) out.push_back(m.mask);
    return out;
}

}  // namespace kestro
