#include "platform/sim/SimUserDefaults.h"

namespace kestro {

std::optional<DefaultsValue> SimUserDefaults::object(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void SimUserDefaults::set(const std::string& key, const DefaultsValue& value) {
    values[key] = value;
    writtenKeys.push_back(key);
}

void SimUserDefaults::remove(const std::string& key) {
    values.erase(key);
    writtenKeys.push_back(key);
}

}  // namespace kestro
