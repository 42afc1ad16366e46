#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestro {

// A stored value. `std::monostate` stands for a value the app does not model (an object, a
// list that is not all strings, null): present, but of no type the app reads.
using DefaultsValue =
    std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<std::string>>;

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> object(const std::string& key) const = 0;
    // Both return true once the change is stored. False when it could not be: the key then
    // reads as it did before, so what the app shows can go back to what is really kept.
    virtual bool set(const std::string& key, const DefaultsValue& value) = 0;
    virtual bool remove(const std::string& key) = 0;
    // Why the latest set or remove that returned false failed ("could not save defaults to ...:
    // No space left on device"), also after later ones succeeded; empty when the store does not
    // say.
    virtual std::string lastFailure() const { return {}; }

    std::optional<bool> boolean(const std::string& key) const {
        auto v = object(key);
        if (v)
            if (auto* b = std::get_if<bool>(&*v)) return *b;
        return std::nullopt;
    }
    std::optional<std::string> string(const std::string& key) const {
        auto v = object(key);
        if (v)
            if (auto* s = std::get_if<std::string>(&*v)) return *s;
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const {
        auto v = object(key);
        if (v)
            if (auto* a = std::get_if<std::vector<std::string>>(&*v)) return *a;
        return std::nullopt;
    }
};

}  // namespace kestro
