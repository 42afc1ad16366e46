/*
 * Keeps hot key registrations and binds them by name through the GNOME session. A press comes back
 * from the session as a name, which `pressed` turns into the registered id for the handlers.
 * releaseAll and reclaimAll unbind and bind again without forgetting registrations, and released_
 * tells the other methods which of the two holds.
 */
#include "platform/gnome/GnomeHotKeys.h"

#include "platform/gnome/GnomeAccelerator.h"
#include "platform/gnome/GnomeSession.h"

namespace kestro {

GnomeHotKeys::GnomeHotKeys(GnomeSession& session, Namer namer, BindingsReader readBindings, Log log)
    : session_(session),
      namer_(std::move(namer)),
      readBindings_(std::move(readBindings)),
      log_(std::move(log)) {
    session_.setKeyObserver([this](const std::string& name) { pressed(name); });
}

OSStatus GnomeHotKeys::installHandler(Handler handler, EventHandlerRef& ref) {
    handlers_.push_back(std::move(handler));
    // The count after adding serves as the reference, so the first handler gets 1.
    ref = handlers_.size();
    return noErr;
}

OSStatus GnomeHotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id,
                                      EventHotKeyRef& ref) {
    auto accelerator = gnomeAccelerator(keyCode, modifiers);
    if (!accelerator) return paramErr;
    Registration r;
    r.accelerator = *accelerator;
    r.id = id;
    const auto name = namer_ ? namer_(id.id) : std::nullopt;
    r.name = name ? *name : "shortcut-" + std::to_string(id.id);
    // Without the extension nothing can be bound yet; the keys are bound once it answers.
    if (!released_ && session_.connected() && !session_.bindKey(r.name, r.accelerator))
        return eventHotKeyExistsErr;
    // A refused key has returned by now and leaves no registration. One made while released or not
    // connected is stored unbound, for reclaimAll to bind.
    ref = nextRef_++;
    registrations_[ref] = std::move(r);
    return noErr;
}

OSStatus GnomeHotKeys::unregisterHotKey(EventHotKeyRef ref) {
    auto it = registrations_.find(ref);
    if (it == registrations_.end()) return eventParameterNotFoundErr;
    // After releaseAll the key is already unbound.
    if (!released_) session_.unbindKey(it->second.name);
    registrations_.erase(it);
    return noErr;
}

void GnomeHotKeys::releaseAll() {
    if (released_) return;
    for (const auto& [ref, r] : registrations_) session_.unbindKey(r.name);
    released_ = true;
}

int GnomeHotKeys::reclaimAll() {
    released_ = false;
    int refused = 0;
    for (const auto& [ref, r] : registrations_)
        if (!session_.bindKey(r.name, r.accelerator)) {
            // A refused key stays registered, so the next reclaimAll tries it again.
            ++refused;
            log_("Kestro: GNOME Shell refused " + r.accelerator + " for " + r.name);
        }
    return refused;
}

void GnomeHotKeys::pressed(const std::string& name) {
    if (released_) return;
    for (const auto& [ref, r] : registrations_) {
        if (r.name != name) continue;
        for (const auto& handler : handlers_) handler(r.id);
        return;
    }
}

std::optional<std::string> GnomeHotKeys::desktopBinding(uint32_t keyCode, uint32_t modifiers) {
    if (!bindingsRead_) refreshDesktopBindings();
    KeyCombination keys;
    keys.key = keyCode;
    keys.modifiers = modifiers;
    for (const auto& b : bindings_)
        if (b.keys == keys) return "GNOME: " + b.action;
    return std::nullopt;
}

void GnomeHotKeys::refreshDesktopBindings() {
    // Set even if there is no reader or it finds nothing, so that an empty result is not read
    // again on each question.
    bindingsRead_ = true;
    bindings_ = readBindings_ ? readBindings_() : std::vector<DesktopKeyBinding>{};
}

}  // namespace kestro
