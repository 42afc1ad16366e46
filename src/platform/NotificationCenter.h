#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestro {

// The process's default notification centre: named notices without payload, delivered
// synchronously to every observer of that name in the order they were added.
class NotificationCenter {
public:
    using Token = uint64_t;

    Token addObserver(const std::string& name, std::function<void()> observer);
    void removeObserver(Token token);
    void post(const std::string& name);

private:
    struct Entry {
        Token token;
        std::string name;
        std::function<void()> observer;
    };
    std::vector<Entry> entries_;
    Token next_ = 1;
};

}  // namespace kestro
