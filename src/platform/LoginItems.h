#pragma once

#include <optional>
#include <string>

namespace kestro {

// Whether the desktop starts this program when the user logs in.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    // False on a desktop with no way to start programs at login; the other calls then fail.
    virtual bool supported() const = 0;
    // Makes the desktop start this program at login. None on success, else the reason, in words
    // a user can act on.
    virtual std::optional<std::string> registerApp() = 0;
    // Stops that. Not being registered is success. None on success, else the reason.
    virtual std::optional<std::string> unregisterApp() = 0;
    // True exactly when the program is registered and the desktop will really start it.
    virtual bool isEnabled() const = 0;
};

}  // namespace kestro
