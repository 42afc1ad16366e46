#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/HotKeyService.h"
#include "platform/Observers.h"

namespace kestro {

class Platform;

// One global shortcut per window action. Hot-key ids are the actions' 1-based positions in
// `WindowAction::all()`, derived afresh at registration and at dispatch so the two always agree.
class HotKeyManager {
public:
    // "KSTR", first character in the most significant byte.
    static constexpr uint32_t kSignature =
        (uint32_t{'K'} << 24) | (uint32_t{'S'} << 16) | (uint32_t{'T'} << 8) | uint32_t{'R'};

    static HotKeyManager& shared();

    // Installs the hot-key handler; registers no keys.
    void start();
    // Registers every shortcut (true) or unregisters them (false); a repeated value does nothing.
    void setEnabled(bool enabled);
    // Runs the action whose hot-key id this is, while enabled.
    void handle(uint32_t id);

    bool enabled() const { return enabled_; }
    // The ids of the actions whose shortcut could not be registered (another program holds the
    // combination), in catalogue order. Empty while the shortcuts are off.
    const std::vector<std::string>& failedActionIds() const { return failedActionIds_; }
    bool registrationFailed(const std::string& actionId) const;
    // Told after every change of `failedActionIds()`.
    using Token = Observers<>::Token;
    Token addFailureObserver(std::function<void()> observer);
    void removeFailureObserver(Token token);

    const std::vector<EventHotKeyRef>& hotKeyRefs() const { return hotKeyRefs_; }
    std::optional<EventHandlerRef> handlerRef() const { return handlerRef_; }

private:
    friend class Platform;
    HotKeyManager() = default;

    void registerAll();
    void setFailedActionIds(std::vector<std::string> ids);

    uint32_t signature_ = kSignature;
    std::optional<EventHandlerRef> handlerRef_;
    std::vector<EventHotKeyRef> hotKeyRefs_;
    bool enabled_ = false;
    std::vector<std::string> failedActionIds_;
    Observers<> failureObservers_;
};

}  // namespace kestro
