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
    bool set(const std::string& key, const DefaultsValue& value) override;
    bool remove(const std::string& key) override;

    // The stored values; tests may seed them directly without counting as writes.
    std::map<std::string, DefaultsValue> values;
    // Keys of every set() and remove(), in order.
    std::vector<std::string> writtenKeys;
    std::size_t writeCount() const { return writtenKeys.size(); }
    // While set, every write fails as a full disk would: recorded, but nothing changes.
    bool failWrites = false;
};

}  // namespace kestro
