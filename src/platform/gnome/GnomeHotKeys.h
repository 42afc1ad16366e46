#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/HotKeyService.h"
#include "platform/desktop/DesktopKeyBindings.h"

namespace kestro {

class GnomeSession;

// Global shortcuts bound through GNOME Shell by Kestro's extension: a key the Shell, mutter or
// another program holds already is refused (the registration fails as taken), and the presses
// come back as a D-Bus signal. GNOME's own bindings are read from its settings too, so that a key
// GNOME binds counts as taken even where the Shell does not hold it at the moment.
class GnomeHotKeys : public HotKeyService {
public:
    using Log = std::function<void(const std::string&)>;
    // The name a registration is bound under; a numeric one when none.
    using Namer = std::function<std::optional<std::string>(uint32_t id)>;
    using BindingsReader = std::function<std::vector<DesktopKeyBinding>()>;

    GnomeHotKeys(GnomeSession& session, Namer namer, BindingsReader readBindings, Log log);

    OSStatus installHandler(Handler handler, EventHandlerRef& ref) override;
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                            EventHotKeyRef& ref) override;
    OSStatus unregisterHotKey(EventHotKeyRef ref) override;
    std::optional<std::string> desktopBinding(uint32_t keyCode, uint32_t modifiers) override;
    void refreshDesktopBindings() override;

    // Gives every key back (for a new instance) and binds them again; the number refused.
    void releaseAll();
    int reclaimAll();
    void pressed(const std::string& name);

private:
    struct Registration {
        std::string name;
        std::string accelerator;
        EventHotKeyID id;
    };

    GnomeSession& session_;
    Namer namer_;
    BindingsReader readBindings_;
    Log log_;
    std::vector<Handler> handlers_;
    std::map<EventHotKeyRef, Registration> registrations_;
    EventHotKeyRef nextRef_ = 1;
    std::vector<DesktopKeyBinding> bindings_;
    bool bindingsRead_ = false;
    bool released_ = false;
};

}  // namespace kestro
