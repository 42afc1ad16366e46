#include "settings/LanguageManager.h"

#include <utility>

#include "platform/Platform.h"

namespace kestro {

LanguageManager& LanguageManager::shared() {
    return Platform::current().shared<LanguageManager>();
}

void LanguageManager::setRevision(int64_t revision) {
    revision_ = revision;
    // An observer may add or remove observers while being told: deliver to a snapshot.
    std::vector<Observer> targets;
    targets.reserve(observers_.size());
    for (const auto& e : observers_) targets.push_back(e.observer);
    for (auto& f : targets) f(revision_);
}

LanguageManager::Token LanguageManager::addObserver(Observer observer) {
    Token t = next_++;
    observers_.push_back({t, std::move(observer)});
    return t;
}

void LanguageManager::removeObserver(Token token) {
    std::erase_if(observers_, [token](const Entry& e) { return e.token == token; });
}

}  // namespace kestro
