#include "settings_window/SettingsTabState.h"

#include <vector>

#include "platform/Platform.h"

namespace kestro {

SettingsTabState& SettingsTabState::shared() {
    return Platform::current().shared<SettingsTabState>();
}

void SettingsTabState::setTab(int64_t tab) {
    tab_ = tab;
    // A copy: an observer may remove itself.
    std::vector<std::function<void(int64_t)>> current;
    for (const auto& [token, observer] : observers_) current.push_back(observer);
    for (const auto& observer : current) observer(tab_);
}

SettingsTabState::Token SettingsTabState::addObserver(std::function<void(int64_t)> observer) {
    const Token token = next_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void SettingsTabState::removeObserver(Token token) {
    observers_.erase(token);
}

}  // namespace kestro
