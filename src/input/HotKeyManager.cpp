/*
 * Turns global key presses into window actions and keeps grabs, stored choices and reported states
 * in step. start() installs the handler, setEnabled(true) tries to grab the actions' keys, and a
 * press travels from the handler over the main queue to handle(), which maps its id back to an
 * action. The keys themselves are read from the user defaults whenever they are needed, while
 * refs_ holds the live grabs by catalogue position and states_ the outcome of the last
 * registration. Changes end in refreshFailures(), which rebuilds the failure list and tells the
 * observers.
 */
#include "input/HotKeyManager.h"

#include <algorithm>
#include <string>

#include "layout/WindowAction.h"
#include "layout/WindowManager.h"
#include "platform/Platform.h"

namespace kestro {

namespace {

std::string defaultsKey(const WindowAction& action) {
    return HotKeyManager::kDefaultsKeyPrefix + action.id();
}

}  // namespace

HotKeyManager& HotKeyManager::shared() {
    return Platform::current().shared<HotKeyManager>();
}

void HotKeyManager::start() {
    // A failed installation leaves handlerRef_ empty, so a later call tries again; after a success
    // further calls do nothing.
    if (handlerRef_) return;
    // The handler never acts in place: the action runs on the main queue after the service
    // got its answer.
    auto handler = [](const std::optional<EventHotKeyID>& pressed) -> OSStatus {
        if (!pressed) return eventParameterNotFoundErr;
        const uint32_t id = pressed->id;
        Platform::current().mainQueue().async([id] { HotKeyManager::shared().handle(id); });
        return noErr;
    };
    EventHandlerRef ref = 0;
    OSStatus status = Platform::current().hotKeys().installHandler(handler, ref);
    if (status != noErr) {
        Platform::current().systemLog().log("Kestro: 快捷键事件处理器安装失败 (" +
                                            std::to_string(status) + ")");
        return;
    }
    handlerRef_ = ref;
    // A backend that acts before Kestro hears of the key asks ahead what the key would write.
    Platform::current().hotKeys().setPreparer(
        [](const EventHotKeyID& key) -> std::optional<PreparedFrame> {
            if (!HotKeyManager::shared().enabled()) return std::nullopt;
            const auto actions = WindowAction::all();
            // Id 0 belongs to no action: freeAlternatives() uses it for its trial grabs.
            if (key.id == 0 || key.id > actions.size()) return std::nullopt;
            auto plan = WindowManager::shared().plan(actions[key.id - 1]);
            if (!plan) return std::nullopt;
            return PreparedFrame{plan->window.element(), plan->frame.position, plan->frame.size};
        });
}

// Reads the defaults on every call, so a choice just stored counts at once. A stored "none" parses
// to the empty combination and is returned as a choice; only a missing or unreadable value falls
// through to the default.
KeyCombination HotKeyManager::shortcut(const WindowAction& action) const {
    // A value that does not read as a combination is no choice: the default holds.
    if (auto stored = Platform::current().userDefaults().string(defaultsKey(action)))
        if (auto keys = KeyCombination::parse(*stored)) return *keys;
    return action.defaultShortcut();
}

HotKeyManager::Status HotKeyManager::status(const WindowAction& action) const {
    auto it = states_.find(action.id());
    if (it != states_.end()) return it->second;
    // No entry exists before the first registration or while the shortcuts are off; the keys are
    // still reported then.
    return {shortcut(action), State::none, {}, false};
}

void HotKeyManager::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) {
        registerAll();
        return;
    }
    // Clearing the states first makes refreshFailures() arrive at an empty failure list.
    unregisterAll();
    refreshFailures();
}

void HotKeyManager::unregisterAll() {
    auto& service = Platform::current().hotKeys();
    // Zeroes the slots but keeps the vector's length, so catalogue positions stay valid as
    // indices.
    for (EventHotKeyRef& ref : refs_)
        if (ref != 0) service.unregisterHotKey(std::exchange(ref, 0));
    states_.clear();
}

void HotKeyManager::registerAll() {
    // A single live grab is enough to stop here, so callers that want a fresh registration must
    // call unregisterAll() first.
    if (!hotKeyRefs().empty()) return;
    Platform::current().hotKeys().refreshDesktopBindings();
    const size_t count = WindowAction::all().size();
    // registerAt() indexes refs_ and reads the slots before its own, so the vector must have its
    // full size, all zero, before the loop.
    refs_.assign(count, 0);
    states_.clear();
    for (size_t i = 0; i < count; ++i) registerAt(i);
    refreshFailures();
}

// Expects refs_ sized to the catalogue, its own slot released and the desktop bindings refreshed.
// It checks Kestro's own earlier grabs, then the desktop's bindings, and asks for the grab only
// when both are clear.
void HotKeyManager::registerAt(size_t index) {
    auto& platform = Platform::current();
    const auto actions = WindowAction::all();
    const WindowAction& action = actions[index];
    Status status{shortcut(action), State::none, {}, false};
    if (status.keys.empty()) {
        states_[action.id()] = status;
        return;
    }
    // Taken is assumed until a grab succeeds, so each way out below without one leaves the right
    // state.
    status.state = State::taken;
    // Looking at earlier positions is enough: registerAll() goes in order, and bind() has already
    // released any other action with these keys. If positions 2 and 5 share a combination, 2 keeps
    // it and 5 is reported as held by 2's title.
    for (size_t other = 0; other < index; ++other)
        if (refs_[other] != 0 && shortcut(actions[other]) == status.keys)
            status.heldBy = actions[other].title();  // a defaults file edited by hand
    if (status.heldBy.empty()) {
        if (auto desktop =
                platform.hotKeys().desktopBinding(status.keys.key, status.keys.modifiers)) {
            status.heldBy = *desktop;
            status.byDesktop = true;
            platform.systemLog().log("Kestro: 快捷键「" + action.title() + "」(" +
                                     status.keys.text() + ") 已由桌面使用: " + *desktop);
        } else {
            // The id is the position plus one: position 0 registers as 1, and handle() subtracts
            // the one again.
            const EventHotKeyID id{signature_, static_cast<uint32_t>(index + 1)};
            EventHotKeyRef ref = 0;
            OSStatus result =
                platform.hotKeys().registerHotKey(status.keys.key, status.keys.modifiers, id, ref);
            // A zero reference counts as failure even with noErr, because 0 in refs_ means that
            // nothing is registered. On failure heldBy stays empty, which stands for another
            // program.
            if (result == noErr && ref != 0) {
                refs_[index] = ref;
                status.state = State::active;
            } else {
                platform.systemLog().log("Kestro: 快捷键「" + action.title() + "」注册失败 (" +
                                         std::to_string(result) + ")，可能与其他应用冲突");
            }
        }
    }
    states_[action.id()] = status;
}

void HotKeyManager::refreshFailures() {
    std::vector<std::string> failed;
    // Walks the catalogue rather than states_, whose map order is by id, to keep the list in
    // catalogue order.
    for (const auto& action : WindowAction::all()) {
        auto it = states_.find(action.id());
        if (it != states_.end() && it->second.state == State::taken) failed.push_back(action.id());
    }
    failedActionIds_ = std::move(failed);
    changeObservers_.notify();
}

bool HotKeyManager::storeChoice(const WindowAction& action, const KeyCombination& keys) {
    auto& defaults = Platform::current().userDefaults();
    // A choice equal to the default is stored as no entry at all, so shouldOfferAlternatives()
    // does not take it for a user's choice.
    if (keys == action.defaultShortcut()) return defaults.remove(defaultsKey(action));
    return defaults.set(defaultsKey(action), keys.text());
}

HotKeyManager::State HotKeyManager::bind(const WindowAction& action, KeyCombination keys,
                                         std::string* displaced, bool* kept) {
    auto& platform = Platform::current();
    const auto actions = WindowAction::all();
    const size_t count = actions.size();
    // Nothing may have been registered yet, and the loops below index refs_ even while the
    // shortcuts are off.
    if (refs_.size() != count) refs_.assign(count, 0);
    auto& service = platform.hotKeys();
    if (kept) *kept = true;
    // The choice is kept first: one that cannot be kept changes nothing, here or in the file.
    if (!storeChoice(action, keys)) {
        platform.systemLog().log("Kestro: could not keep the shortcut of " + action.id() +
                                 " in the defaults");
        if (kept) *kept = false;
        return status(action).state;
    }
    for (size_t i = 0; i < count; ++i) {
        const WindowAction& other = actions[i];
        // Empty keys are no conflict: several actions may go without a shortcut.
        if (other == action || keys.empty() || shortcut(other) != keys) continue;
        // One combination, one command: the other one lets go of it.
        if (!storeChoice(other, {}) && kept) *kept = false;
        // The other grab must go before registerAt() runs, or an earlier action would still count
        // as the holder and the new binding would end up taken.
        if (refs_[i] != 0) service.unregisterHotKey(std::exchange(refs_[i], 0));
        // While the shortcuts are off states_ stays empty, and status() works from the stored keys
        // instead.
        if (enabled_) states_[other.id()] = {{}, State::none, {}, false};
        if (displaced) *displaced = other.id();
    }
    State state = State::none;
    if (enabled_) {
        for (size_t i = 0; i < count; ++i) {
            if (!(actions[i] == action)) continue;
            // registerAt() overwrites this slot on success, so the old reference has to be
            // released first or it could no longer be unregistered.
            if (refs_[i] != 0) service.unregisterHotKey(std::exchange(refs_[i], 0));
            service.refreshDesktopBindings();
            registerAt(i);
            state = states_[action.id()].state;
        }
    }
    refreshFailures();
    return state;
}

bool HotKeyManager::resetAll() {
    auto& defaults = Platform::current().userDefaults();
    bool kept = true;
    for (const auto& action : WindowAction::all())
        if (!defaults.remove(defaultsKey(action))) kept = false;
    if (!enabled_) {
        refreshFailures();
        return kept;
    }
    // Without this the live grabs would make registerAll() return at once and the old keys would
    // stay in force.
    unregisterAll();
    registerAll();
    return kept;
}

std::vector<std::pair<std::string, KeyCombination>> HotKeyManager::freeAlternatives() {
    std::vector<std::pair<std::string, KeyCombination>> found;
    if (!enabled_) return found;
    auto& service = Platform::current().hotKeys();
    const auto actions = WindowAction::all();
    std::vector<KeyCombination> inUse;
    // Includes keys of actions that are themselves taken, so no suggestion collides with another
    // action's wish.
    for (const auto& action : actions) inUse.push_back(shortcut(action));
    for (const auto& action : actions) {
        const Status now = status(action);
        if (now.state != State::taken) continue;
        // For a taken Ctrl+Alt+Left this tries Ctrl+Alt+Super+Left, then Ctrl+Alt+Shift+Left, then
        // both modifiers together, and stops at the first free one.
        for (uint32_t extra : {cmdKey, shiftKey, cmdKey | shiftKey}) {
            const KeyCombination candidate{now.keys.key, now.keys.modifiers | extra};
            // Adding a modifier the keys already have changes nothing, so the candidate would be
            // the taken combination itself.
            if (candidate == now.keys ||
                std::find(inUse.begin(), inUse.end(), candidate) != inUse.end())
                continue;
            if (service.desktopBinding(candidate.key, candidate.modifiers)) continue;
            EventHotKeyRef ref = 0;
            // A real grab is the test for other programs. Its id 0 makes handle() and the preparer
            // ignore a press that arrives during the trial.
            if (service.registerHotKey(candidate.key, candidate.modifiers, {signature_, 0}, ref) !=
                    noErr ||
                ref == 0)
                continue;
            service.unregisterHotKey(ref);
            found.emplace_back(action.id(), candidate);
            // Keeps a later action in this loop from being offered the same combination.
            inUse.push_back(candidate);
            break;
        }
    }
    return found;
}

bool HotKeyManager::shouldOfferAlternatives() const {
    const auto& defaults = Platform::current().userDefaults();
    if (!enabled_ || failedActionIds_.empty() ||
        defaults.boolean(kAlternativesOfferedKey).value_or(false))
        return false;
    // Only the defaults are offered alternatives: keys the user chose stay as chosen.
    for (const auto& action : WindowAction::all())
        if (defaults.object(defaultsKey(action))) return false;
    return true;
}

void HotKeyManager::noteAlternativesOffered() {
    Platform::current().userDefaults().set(kAlternativesOfferedKey, true);
}

bool HotKeyManager::registrationFailed(const std::string& actionId) const {
    return std::find(failedActionIds_.begin(), failedActionIds_.end(), actionId) !=
           failedActionIds_.end();
}

HotKeyManager::Token HotKeyManager::addChangeObserver(std::function<void()> observer) {
    return changeObservers_.add(std::move(observer));
}

void HotKeyManager::removeChangeObserver(Token token) {
    changeObservers_.remove(token);
}

// Zero slots are left out, so a position in the result is not an action's position.
std::vector<EventHotKeyRef> HotKeyManager::hotKeyRefs() const {
    std::vector<EventHotKeyRef> out;
    for (EventHotKeyRef ref : refs_)
        if (ref != 0) out.push_back(ref);
    return out;
}

void HotKeyManager::handle(uint32_t id) {
    // Checked again here because the press waited in the main queue, and the shortcuts may have
    // been switched off meanwhile.
    if (!enabled_) return;
    const auto actions = WindowAction::all();
    if (id == 0 || id > actions.size()) return;
    WindowManager::shared().perform(actions[id - 1], std::nullopt);
}

}  // namespace kestro
