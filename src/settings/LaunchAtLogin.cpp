#include "settings/LaunchAtLogin.h"

#include <utility>

#include "platform/Platform.h"
#include "settings/L10n.h"

namespace kestro {

void LaunchAtLogin::set(bool enabled, Completion completion) {
    auto& platform = Platform::current();
    LoginItems& items = platform.loginItems();
    if (!items.supported()) {
        // Looked up when it is delivered, in the language active then.
        platform.mainQueue().async([completion = std::move(completion)] {
            completion(L10n::text("launchAtLogin.unsupported"));
        });
        return;
    }
    std::optional<std::string> error = enabled ? items.registerApp() : items.unregisterApp();
    platform.mainQueue().async(
        [completion = std::move(completion), error = std::move(error)] { completion(error); });
}

bool LaunchAtLogin::isEnabled() {
    LoginItems& items = Platform::current().loginItems();
    return items.supported() && items.isEnabled();
}

}  // namespace kestro
