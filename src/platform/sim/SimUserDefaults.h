#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserDefaults.h"

namespace kestro {

class SimUserDefaults : public UserDefaults {
public:
    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, const DefaultsValue& value) override;
    void remove(const std::string& key) override;

    // The stored values; tests may seed them directly without counting as writes.
    std::map<std::string, DefaultsValue> values;
    // Keys of every set() and remove(), in order.
    std::vector<std::string> writtenKeys;
    std::size_t writeCount() const { return writtenKeys.size(); }
};

}  // namespace kestro
