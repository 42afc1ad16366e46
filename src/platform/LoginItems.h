#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kestro {

// Why starting at login could not be changed: which step failed, on what, and the system's own
// words for it. The app puts it into a sentence in the interface language.
struct LoginItemError {
    enum class Kind {
        other,             // `reason` says it all
        programUnknown,    // where this program lives on disk cannot be told
        folderNotCreated,  // `path` is the folder
        entryNotWritten,   // `path` is the entry
        entryNotRemoved,   // `path` is the entry
    };
    Kind kind = Kind::other;
    std::string path;
    std::string reason;

    LoginItemError() = default;
    LoginItemError(Kind k, std::string p, std::string r)
        : kind(k), path(std::move(p)), reason(std::move(r)) {}
    // A failure told in words only; implicit, so a text can stand for one.
    LoginItemError(std::string text)
        : reason(std::move(text)) {}                    // NOLINT(google-explicit-constructor)
    LoginItemError(const char* text) : reason(text) {}  // NOLINT(google-explicit-constructor)

    friend bool operator==(const LoginItemError&, const LoginItemError&) = default;
};

// Whether the desktop starts this program when the user logs in.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    // False on a desktop with no way to start programs at login; the other calls then fail.
    virtual bool supported() const = 0;
    // Makes the desktop start this program at login. None on success, else what went wrong.
    virtual std::optional<LoginItemError> registerApp() = 0;
    // Stops that. Not being registered is success. None on success, else what went wrong.
    virtual std::optional<LoginItemError> unregisterApp() = 0;
    // True exactly when the program is registered and the desktop will really start it.
    virtual bool isEnabled() const = 0;
};

}  // namespace kestro
