#pragma once

#include <cstdint>
#include <functional>

#include "platform/Observers.h"

namespace kestro {

// The counter that open interface views watch to rebuild in a new language. It carries no
// language itself; the settings page bumps it after each language change.
class LanguageManager {
public:
    using Token = Observers<int64_t>::Token;
    using Observer = Observers<int64_t>::Observer;

    static LanguageManager& shared();

    int64_t revision() const { return revision_; }
    // Every write is announced, also one that keeps the value.
    void setRevision(int64_t revision);
    void increment() { setRevision(revision_ + 1); }

    Token addObserver(Observer observer);
    void removeObserver(Token token);

private:
    friend class Platform;
    LanguageManager() = default;

    int64_t revision_ = 0;
    Observers<int64_t> observers_;
};

}  // namespace kestro
