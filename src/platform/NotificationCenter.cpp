#include "platform/NotificationCenter.h"

#include <algorithm>

namespace kestro {

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name,
                                                          std::function<void()> observer) {
    Token t = next_++;
    entries_.push_back({t, name, std::move(observer)});
    return t;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const std::string& name) {
    // Observers may add or remove observers while being notified: deliver to a snapshot.
    std::vector<std::function<void()>> targets;
    for (const auto& e : entries_)
        if (e.name == name) targets.push_back(e.observer);
    for (auto& f : targets) f();
}

}  // namespace kestro
