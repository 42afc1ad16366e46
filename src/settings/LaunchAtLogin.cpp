/*
 * Switches the desktop's login item and reports the result through the main queue, with describe
 * turning a failure into text at delivery time. The completion is called without a check, so it
 * must not be empty.
 */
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
    // The registration happens here, before set returns; only its result waits for the queue.
    std::optional<LoginItemError> error = enabled ? items.registerApp() : items.unregisterApp();
    // Put into words when it is delivered, in the language active then.
    platform.mainQueue().async([completion = std::move(completion), error = std::move(error)] {
        completion(error ? std::optional<std::string>(describe(*error)) : std::nullopt);
    });
}

std::string LaunchAtLogin::describe(const LoginItemError& error) {
    using Kind = LoginItemError::Kind;
    switch (error.kind) {
        case Kind::programUnknown:
            return L10n::text("launchAtLogin.programUnknown");
        case Kind::folderNotCreated:
            // The path is argument 1 and the reason argument 2; a translation can swap them with
            // positions such as %2$@.
            return L10n::format("launchAtLogin.folderNotCreated", {error.path, error.reason});
        case Kind::entryNotWritten:
            return L10n::format("launchAtLogin.entryNotWritten", {error.path, error.reason});
        case Kind::entryNotRemoved:
            return L10n::format("launchAtLogin.entryNotRemoved", {error.path, error.reason});
        case Kind::other:
            break;
    }
    // Errors of kind other have no text of their own, so the system's reason is shown
    // untranslated.
    return error.reason;
}

bool LaunchAtLogin::isEnabled() {
    LoginItems& items = Platform::current().loginItems();
    return items.supported() && items.isEnabled();
}

}  // namespace kestro
