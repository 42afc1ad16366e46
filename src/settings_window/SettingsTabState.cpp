/*
 * Stores the selected tab before passing it to the observers, so one that reads the tab back
 * during the call already finds the new number.
 */
#include "settings_window/SettingsTabState.h"

#include "platform/Platform.h"

namespace kestro {

SettingsTabState& SettingsTabState::shared() {
    return Platform::current().shared<SettingsTabState>();
}

void SettingsTabState::setTab(int64_t tab) {
    tab_ = tab;
    observers_.notify(tab_);
}

SettingsTabState::Token SettingsTabState::addObserver(std::function<void(int64_t)> observer) {
    return observers_.add(std::move(observer));
}

void SettingsTabState::removeObserver(Token token) {
    observers_.remove(token);
}

}  // namespace kestro
