/*
 * Simulates system-wide hot keys: registrations are kept in a list, and a simulated press passes
 * the matching id to the installed handler. Until a handler is installed, presses yield nothing.
 */
#include "platform/sim/SimHotKeys.h"

namespace kestro {

OSStatus SimHotKeys::installHandler(Handler handler, EventHandlerRef& ref) {
    // Counts attempts, including those that fail with the preset result.
    ++installs_;
    if (installResult_ != noErr) return installResult_;
    handler_ = std::move(handler);
    ref = nextRef_++;
    return noErr;
}

OSStatus SimHotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                                    EventHotKeyRef& ref) {
    // Only combinations marked by setConflict are refused; registering the same one twice
    // succeeds.
    if (conflicts_.contains({keyCode, modifiers})) return eventHotKeyExistsErr;
    ref = nextRef_++;
    registrations_.push_back({keyCode, modifiers, id, ref, true});
    return noErr;
}

OSStatus SimHotKeys::unregisterHotKey(EventHotKeyRef ref) {
    ++unregisters_;
    for (auto& r : registrations_)
        if (r.ref == ref && r.active) {
            // The entry is kept but marked inactive, so a second call with the same ref falls
            // through to eventParameterNotFoundErr.
            r.active = false;
            return noErr;
        }
    return eventParameterNotFoundErr;
}

std::optional<std::string> SimHotKeys::desktopBinding(uint32_t keyCode, uint32_t modifiers) {
    auto it = desktop_.find({keyCode, modifiers});
    if (it == desktop_.end()) return std::nullopt;
    return it->second;
}

void SimHotKeys::setDesktopBinding(uint32_t keyCode, uint32_t modifiers, std::string name) {
    desktop_[{keyCode, modifiers}] = std::move(name);
}

void SimHotKeys::setConflict(uint32_t keyCode, uint32_t modifiers) {
    conflicts_.insert({keyCode, modifiers});
}

std::optional<OSStatus> SimHotKeys::press(uint32_t keyCode, uint32_t modifiers) {
    if (!handler_) return std::nullopt;
    // The earliest active match wins, and the handler's own status is returned; no value means
    // that nothing was called.
    for (const auto& r : registrations_)
        if (r.active && r.keyCode == keyCode && r.modifiers == modifiers) return handler_(r.id);
    return std::nullopt;
}

std::optional<OSStatus> SimHotKeys::pressWithoutId() {
    if (!handler_) return std::nullopt;
    // Calls the handler with an empty id, to exercise its path for an event that carries none.
    return handler_(std::nullopt);
}

std::vector<SimHotKeys::Registration> SimHotKeys::activeRegistrations() const {
    std::vector<Registration> out;
    for (const auto& r : registrations_)
        if (r.active) out.push_back(r);
    return out;
}

}  // namespace kestro
