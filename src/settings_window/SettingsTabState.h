#pragma once

#include <cstdint>
#include <functional>

#include "platform/Observers.h"

namespace kestro {

class Platform;

// Which tab of the settings window is selected. Shared for the life of the process, so the
// choice survives closing and reopening the window.
class SettingsTabState {
public:
    static SettingsTabState& shared();

    int64_t tab() const { return tab_; }
    // Every write is announced.
    void setTab(int64_t tab);

    using Token = Observers<int64_t>::Token;
    Token addObserver(std::function<void(int64_t)> observer);
    void removeObserver(Token token);

private:
    friend class Platform;
    SettingsTabState() = default;

    int64_t tab_ = 0;
    Observers<int64_t> observers_;
};

}  // namespace kestro
