/*
 * Holds a revision counter and passes each write to its observers.
 */
#include "settings/LanguageManager.h"

#include <utility>

#include "platform/Platform.h"

namespace kestro {

LanguageManager& LanguageManager::shared() {
    return Platform::current().shared<LanguageManager>();
}

void LanguageManager::setRevision(int64_t revision) {
    // Stored before the announcement, so an observer that calls revision() reads the new number.
    revision_ = revision;
    observers_.notify(revision_);
}

LanguageManager::Token LanguageManager::addObserver(Observer observer) {
    return observers_.add(std::move(observer));
}

void LanguageManager::removeObserver(Token token) {
    observers_.remove(token);
}

}  // namespace kestro
