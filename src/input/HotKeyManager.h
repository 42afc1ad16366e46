#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "input/KeyCombination.h"
#include "platform/HotKeyService.h"
#include "platform/Observers.h"

namespace kestro {

class Platform;
class WindowAction;

// One global shortcut per window action. Hot-key ids are the actions' 1-based positions in
// `WindowAction::all()`, derived afresh at registration and at dispatch so the two always agree.
//
// Each action has its default combination unless the user chose another, which the defaults
// keep under "shortcut.<action id>" (the combination's text, or "none"); a file without such keys
// means the defaults. A combination the desktop binds in its own settings is never grabbed: it
// is taken, like one another program holds.
class HotKeyManager {
public:
    // "KSTR", first character in the most significant byte.
    static constexpr uint32_t kSignature =
        (uint32_t{'K'} << 24) | (uint32_t{'S'} << 16) | (uint32_t{'T'} << 8) | uint32_t{'R'};
    static constexpr const char* kDefaultsKeyPrefix = "shortcut.";
    // Set once the user has been offered free combinations for taken defaults.
    static constexpr const char* kAlternativesOfferedKey = "shortcutAlternativesOffered";

    enum class State {
        active,  // grabbed: the keys run the action
        taken,   // the desktop or another program holds the keys
        none,    // no keys, or the shortcuts are switched off
    };
    struct Status {
        KeyCombination keys;
        State state = State::none;
        // Who holds taken keys: the desktop's binding ("XFCE: left_workspace_key"), another
        // command of Kestro's title, or empty for another program.
        std::string heldBy;
        bool byDesktop = false;
    };

    static HotKeyManager& shared();

    // Installs the hot-key handler; registers no keys.
    void start();
    // Registers every shortcut (true) or unregisters them (false); a repeated value does nothing.
    void setEnabled(bool enabled);
    // Runs the action whose hot-key id this is, while enabled.
    void handle(uint32_t id);

    bool enabled() const { return enabled_; }

    // The action's keys: the user's choice, else the default.
    KeyCombination shortcut(const WindowAction& action) const;
    Status status(const WindowAction& action) const;
    // Gives the action these keys (empty: none), keeps the choice in the defaults and applies
    // it at once: the old grab released, the new one taken. Another action that had the same
    // keys is left without any; its id goes to `displaced`. The action's state afterwards.
    // `kept` is false when the choice could not be kept in the defaults: then nothing changed
    // (or, should only the other action's release fail, that one keeps the keys in the file).
    State bind(const WindowAction& action, KeyCombination keys, std::string* displaced = nullptr,
               bool* kept = nullptr);
    // Every action back to its default keys; false when that could not be kept in the defaults
    // for every action (those keep the keys the defaults still hold).
    bool resetAll();

    // For each action whose default keys are taken now, a combination that is free (the same
    // keys with Super, or Shift, added), in catalogue order; found by trying, and left
    // unregistered. Empty while the shortcuts are off.
    std::vector<std::pair<std::string, KeyCombination>> freeAlternatives();
    // True on a first start where some default keys are taken and the user has not yet been
    // asked about alternatives.
    bool shouldOfferAlternatives() const;
    void noteAlternativesOffered();

    // The ids of the actions whose shortcut is taken, in catalogue order. Empty while the
    // shortcuts are off.
    const std::vector<std::string>& failedActionIds() const { return failedActionIds_; }
    bool registrationFailed(const std::string& actionId) const;
    // Told after every change of the keys or of their states.
    using Token = Observers<>::Token;
    Token addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(Token token);

    // The references of the registered shortcuts, in catalogue order.
    std::vector<EventHotKeyRef> hotKeyRefs() const;
    std::optional<EventHandlerRef> handlerRef() const { return handlerRef_; }

private:
    friend class Platform;
    HotKeyManager() = default;

    void registerAll();
    void unregisterAll();
    // Registers the action at `index` with its keys, recording its state.
    void registerAt(size_t index);
    void refreshFailures();
    bool storeChoice(const WindowAction& action, const KeyCombination& keys);

    uint32_t signature_ = kSignature;
    std::optional<EventHandlerRef> handlerRef_;
    // One entry per action, in catalogue order; 0 where nothing is registered.
    std::vector<EventHotKeyRef> refs_;
    std::map<std::string, Status> states_;
    bool enabled_ = false;
    std::vector<std::string> failedActionIds_;
    Observers<> changeObservers_;
};

}  // namespace kestro
