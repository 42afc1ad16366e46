#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestro {

class Platform;

// The user's settings: loaded from the defaults on first use, saved on every change of a
// persisted one, and announced to observers. A change that cannot be saved does not stay: every
// persisted setting goes back to what the defaults really hold, announced like any change.
class AppSettings {
public:
    // Keeps an observer registered for as long as it lives.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();

    private:
        friend class AppSettings;
        explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
        std::function<void()> cancel_;
    };

    static AppSettings& shared();

    bool hotKeysEnabled() const { return hotKeysEnabled_; }
    bool dragSnapEnabled() const { return dragSnapEnabled_; }
    bool showPreview() const { return showPreview_; }
    // Mirrors the desktop's login-item state; never stored in the defaults.
    bool launchAtLogin() const { return launchAtLogin_; }
    const std::vector<std::string>& ignoredBundleIDs() const { return ignoredBundleIDs_; }

    void setHotKeysEnabled(bool value);
    void setDragSnapEnabled(bool value);
    void setShowPreview(bool value);
    void setLaunchAtLogin(bool value);
    void setIgnoredBundleIDs(std::vector<std::string> value);
    // Adds the identifier at the end, or removes its first occurrence; then saves.
    void toggleIgnore(const std::string& bundleID);

    // Writes the four persisted settings, stopping at the first that cannot be stored; true when
    // all were.
    bool save();

    // Called before any setting takes a new value.
    [[nodiscard]] Subscription observeWillChange(std::function<void()> observer);
    // Told after each change of a persisted setting whether it was stored. When it was not,
    // the settings are back at their stored values by then.
    [[nodiscard]] Subscription observeSaved(std::function<void(bool stored)> observer);
    // Each gets the current value at once, then every value assigned later.
    [[nodiscard]] Subscription observeHotKeysEnabled(std::function<void(bool)> observer);
    [[nodiscard]] Subscription observeDragSnapEnabled(std::function<void(bool)> observer);
    [[nodiscard]] Subscription observeShowPreview(std::function<void(bool)> observer);
    [[nodiscard]] Subscription observeLaunchAtLogin(std::function<void(bool)> observer);
    [[nodiscard]] Subscription observeIgnoredBundleIDs(
        std::function<void(const std::vector<std::string>&)> observer);

private:
    friend class Platform;
    AppSettings();

    template <class T>
    struct Observers {
        std::map<uint64_t, std::function<void(const T&)>> entries;
        uint64_t next = 1;
    };

    template <class T>
    Subscription subscribe(const std::shared_ptr<Observers<T>>& list,
                           std::function<void(const T&)> observer, const T& current);
    template <class T>
    void assign(T& field, T value, const std::shared_ptr<Observers<T>>& stream, bool persisted);
    template <class T>
    void restore(T& field, T stored, const std::shared_ptr<Observers<T>>& stream);
    // Saves, or puts every persisted setting back to what the defaults hold; then says which.
    void persist();

    bool hotKeysEnabled_ = true;
    bool dragSnapEnabled_ = true;
    bool showPreview_ = true;
    bool launchAtLogin_ = false;
    std::vector<std::string> ignoredBundleIDs_;

    std::shared_ptr<Observers<bool>> willChange_ = std::make_shared<Observers<bool>>();
    std::shared_ptr<Observers<bool>> saved_ = std::make_shared<Observers<bool>>();
    std::shared_ptr<Observers<bool>> hotKeysStream_ = std::make_shared<Observers<bool>>();
    std::shared_ptr<Observers<bool>> dragSnapStream_ = std::make_shared<Observers<bool>>();
    std::shared_ptr<Observers<bool>> previewStream_ = std::make_shared<Observers<bool>>();
    std::shared_ptr<Observers<bool>> loginStream_ = std::make_shared<Observers<bool>>();
    std::shared_ptr<Observers<std::vector<std::string>>> ignoredStream_ =
        std::make_shared<Observers<std::vector<std::string>>>();
};

}  // namespace kestro
