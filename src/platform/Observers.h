#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kestro {

// Callbacks kept under a token and told in the order they came. An observer may add or remove
// observers, itself included, while being told: the ones told are those there when it began.
template <class... Args>
class Observers {
public:
    using Token = uint64_t;
    using Observer = std::function<void(Args...)>;

    Token add(Observer observer) {
        const Token token = next_++;
        entries_.push_back({token, std::move(observer)});
        return token;
    }
    void remove(Token token) {
        std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
    }
    void notify(Args... args) const {
        std::vector<Observer> current;
        current.reserve(entries_.size());
        for (const auto& e : entries_) current.push_back(e.observer);
        for (const auto& observer : current) observer(args...);
    }

private:
    struct Entry {
        Token token;
        Observer observer;
    };
    std::vector<Entry> entries_;
    Token next_ = 1;
};

}  // namespace kestro
