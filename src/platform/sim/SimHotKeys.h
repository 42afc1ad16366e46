#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/HotKeyService.h"

namespace kestro {

class SimHotKeys : public HotKeyService {
public:
    struct Registration {
        uint32_t keyCode = 0;
        uint32_t modifiers = 0;
        EventHotKeyID id;
        EventHotKeyRef ref = 0;
        bool active = true;
    };

    OSStatus installHandler(Handler handler, EventHandlerRef& ref) override;
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                            EventHotKeyRef& ref) override;
    OSStatus unregisterHotKey(EventHotKeyRef ref) override;
    std::optional<std::string> desktopBinding(uint32_t keyCode, uint32_t modifiers) override;
    void refreshDesktopBindings() override { ++desktopReads_; }

    // Another client holds this combination: registering it fails with eventHotKeyExistsErr.
    void setConflict(uint32_t keyCode, uint32_t modifiers);
    // The desktop's own settings bind this combination to `name`.
    void setDesktopBinding(uint32_t keyCode, uint32_t modifiers, std::string name);
    int desktopReads() const { return desktopReads_; }
    void setInstallHandlerResult(OSStatus status) { installResult_ = status; }
    // Calls the handler with the id of the active registration of this combination; none when
    // nothing is registered for it (then the handler is not called).
    std::optional<OSStatus> press(uint32_t keyCode, uint32_t modifiers);
    // Calls the handler as for an event that carries no identifier.
    std::optional<OSStatus> pressWithoutId();

    // Every registration ever made, in order; unregistered ones are inactive.
    const std::vector<Registration>& registrations() const { return registrations_; }
    std::vector<Registration> activeRegistrations() const;
    int handlerInstallCount() const { return installs_; }
    int unregisterCount() const { return unregisters_; }

private:
    Handler handler_;
    OSStatus installResult_ = noErr;
    int installs_ = 0;
    int unregisters_ = 0;
    uint64_t nextRef_ = 1;
    std::set<std::pair<uint32_t, uint32_t>> conflicts_;
    std::map<std::pair<uint32_t, uint32_t>, std::string> desktop_;
    int desktopReads_ = 0;
    std::vector<Registration> registrations_;
};

}  // namespace kestro
