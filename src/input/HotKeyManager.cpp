#include "input/HotKeyManager.h"

#include <algorithm>
#include <string>

#include "layout/WindowAction.h"
#include "layout/WindowManager.h"
#include "platform/Platform.h"

namespace kestro {

HotKeyManager& HotKeyManager::shared() {
    return Platform::current().shared<HotKeyManager>();
}

void HotKeyManager::start() {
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
}

void HotKeyManager::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) {
        registerAll();
        return;
    }
    auto& service = Platform::current().hotKeys();
    for (EventHotKeyRef ref : hotKeyRefs_) service.unregisterHotKey(ref);
    hotKeyRefs_.clear();
    setFailedActionIds({});
}

void HotKeyManager::registerAll() {
    if (!hotKeyRefs_.empty()) return;
    auto& platform = Platform::current();
    const auto actions = WindowAction::all();
    std::vector<std::string> failed;
    for (size_t i = 0; i < actions.size(); ++i) {
        const WindowAction& action = actions[i];
        const EventHotKeyID id{signature_, static_cast<uint32_t>(i + 1)};
        EventHotKeyRef ref = 0;
        OSStatus status =
            platform.hotKeys().registerHotKey(action.keyCode(), action.modifierMask(), id, ref);
        if (status == noErr && ref != 0) {
            hotKeyRefs_.push_back(ref);
            continue;
        }
        platform.systemLog().log("Kestro: 快捷键「" + action.title() + "」注册失败 (" +
                                 std::to_string(status) + ")，可能与其他应用冲突");
        failed.push_back(action.id());
    }
    setFailedActionIds(std::move(failed));
}

void HotKeyManager::setFailedActionIds(std::vector<std::string> ids) {
    if (ids == failedActionIds_) return;
    failedActionIds_ = std::move(ids);
    failureObservers_.notify();
}

bool HotKeyManager::registrationFailed(const std::string& actionId) const {
    return std::find(failedActionIds_.begin(), failedActionIds_.end(), actionId) !=
           failedActionIds_.end();
}

HotKeyManager::Token HotKeyManager::addFailureObserver(std::function<void()> observer) {
    return failureObservers_.add(std::move(observer));
}

void HotKeyManager::removeFailureObserver(Token token) {
    failureObservers_.remove(token);
}

void HotKeyManager::handle(uint32_t id) {
    if (!enabled_) return;
    const auto actions = WindowAction::all();
    if (id == 0 || id > actions.size()) return;
    WindowManager::shared().perform(actions[id - 1], std::nullopt);
}

}  // namespace kestro
