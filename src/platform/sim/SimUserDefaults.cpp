/*
 * Stores defaults in a map and records the key of each write attempt before deciding whether it
 * fails.
 */
#include "platform/sim/SimUserDefaults.h"

namespace kestro {

std::optional<DefaultsValue> SimUserDefaults::object(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

bool SimUserDefaults::set(const std::string& key, const DefaultsValue& value) {
    writtenKeys.push_back(key);
    if (failWrites) return false;
    values[key] = value;
    return true;
}

bool SimUserDefaults::remove(const std::string& key) {
    writtenKeys.push_back(key);
    if (failWrites) return false;
    // Removing a key that is not stored also counts as success.
    values.erase(key);
    return true;
}

}  // namespace kestro
