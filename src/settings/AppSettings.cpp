/*
 * Each setter runs through assign, which tells the will-change observers, sets the field, tells
 * that setting's stream and, for a persisted setting, calls persist to write the user defaults.
 * When a write fails, persist reads the defaults back through restore; the saved observers hear
 * the outcome last. Observers sit in shared lists that a Subscription refers to weakly. Nothing
 * here takes a lock: deliveries run on the calling thread, and an observer may call a setter while
 * a round is still under way.
 */
#include "settings/AppSettings.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "platform/Platform.h"
#include "settings/LaunchAtLogin.h"

namespace kestro {

namespace {

// Renaming a key leaves the value saved under the old name unread, so the setting falls back to
// its default: on for the flags, empty for the list.
constexpr const char* kHotKeysEnabledKey = "hotKeysEnabled";
constexpr const char* kDragSnapEnabledKey = "dragSnapEnabled";
constexpr const char* kShowPreviewKey = "showPreview";
constexpr const char* kIgnoredBundleIDsKey = "ignoredBundleIDs";

// Only a stored boolean counts; anything else under the key means "on".
bool loadFlag(const UserDefaults& defaults, const char* key) {
    return defaults.boolean(key).value_or(true);
}

// Delivers to a snapshot so that observers may subscribe or unsubscribe while being told.
template <class Map, class... Args>
void deliver(const Map& entries, const Args&... args) {
    // An observer cancelled during the round is still called in it; one added waits for the next.
    // Arguments go by reference, so if an observer sets the same setting again, those after it in
    // the outer round get the newer value.
    std::vector<typename Map::mapped_type> targets;
    for (const auto& [id, f] : entries) targets.push_back(f);
    for (auto& f : targets) f(args...);
}

}  // namespace

// The exchange leaves the source empty, so only one of the two destructors cancels. A
// std::function that was merely moved from has no specified state.
AppSettings::Subscription::Subscription(Subscription&& other) noexcept
    : cancel_(std::exchange(other.cancel_, nullptr)) {}

AppSettings::Subscription& AppSettings::Subscription::operator=(Subscription&& other) noexcept {
    // Without this check, assigning a subscription to itself would cancel a live registration.
    if (this != &other) {
        if (cancel_) cancel_();
        cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
}

AppSettings::Subscription::~Subscription() {
    if (cancel_) cancel_();
}

AppSettings& AppSettings::shared() {
    return Platform::current().shared<AppSettings>();
}

AppSettings::AppSettings() {
    // Nothing is written here: an absent key stays absent until the user changes a setting.
    const auto& defaults = Platform::current().userDefaults();
    hotKeysEnabled_ = loadFlag(defaults, kHotKeysEnabledKey);
    dragSnapEnabled_ = loadFlag(defaults, kDragSnapEnabledKey);
    showPreview_ = loadFlag(defaults, kShowPreviewKey);
    // A mirror of the desktop's state, so a registration made outside Kestro shows too.
    launchAtLogin_ = LaunchAtLogin::isEnabled();
    ignoredBundleIDs_ =
        defaults.stringArray(kIgnoredBundleIDsKey).value_or(std::vector<std::string>{});
}

// The observer is registered before its first call, so an assignment it makes in that call already
// reaches it. Cancelling after the settings are gone finds no list and does nothing. Ids count up
// and are not reused, so a late cancel cannot remove another observer's entry.
template <class T>
AppSettings::Subscription AppSettings::subscribe(const std::shared_ptr<Observers<T>>& list,
                                                 std::function<void(const T&)> observer,
                                                 const T& current) {
    const uint64_t id = list->next++;
    list->entries.emplace(id, observer);
    observer(current);
    std::weak_ptr<Observers<T>> weak = list;
    return Subscription([weak, id] {
        if (auto l = weak.lock()) l->entries.erase(id);
    });
}

// Will-change observers still read the old value, and the stream hears the new one before it is
// saved. Example: with true stored, setting false when that write fails sends the stream false,
// then true from restore, and the saved observers get false.
template <class T>
void AppSettings::assign(T& field, T value, const std::shared_ptr<Observers<T>>& stream,
                         bool persisted) {
    // Every assignment is announced and saved, even one that repeats the current value.
    deliver(willChange_->entries, false);
    field = std::move(value);
    deliver(stream->entries, field);
    if (persisted) persist();
}

// Unlike assign, this stays silent when nothing differs, and it does not save, so a failed write
// is not retried from here.
template <class T>
void AppSettings::restore(T& field, T stored, const std::shared_ptr<Observers<T>>& stream) {
    if (field == stored) return;
    deliver(willChange_->entries, false);
    field = std::move(stored);
    deliver(stream->entries, field);
}

void AppSettings::persist() {
    const bool stored = save();
    if (!stored) {
        // Whatever the defaults kept, also of a write that got through before one failed.
        const auto& defaults = Platform::current().userDefaults();
        // An absent key reads as on, or as an empty list, just as in the constructor.
        // launchAtLogin_ is left out because the defaults do not hold it.
        restore(hotKeysEnabled_, loadFlag(defaults, kHotKeysEnabledKey), hotKeysStream_);
        restore(dragSnapEnabled_, loadFlag(defaults, kDragSnapEnabledKey), dragSnapStream_);
        restore(showPreview_, loadFlag(defaults, kShowPreviewKey), previewStream_);
        restore(ignoredBundleIDs_,
                defaults.stringArray(kIgnoredBundleIDsKey).value_or(std::vector<std::string>{}),
                ignoredStream_);
    }
    deliver(saved_->entries, stored);
}

void AppSettings::setHotKeysEnabled(bool value) {
    assign(hotKeysEnabled_, value, hotKeysStream_, true);
}
void AppSettings::setDragSnapEnabled(bool value) {
    assign(dragSnapEnabled_, value, dragSnapStream_, true);
}
void AppSettings::setShowPreview(bool value) {
    assign(showPreview_, value, previewStream_, true);
}
// Updates only the mirror and its stream. The registration itself is made by LaunchAtLogin::set,
// and the saved observers are not called.
void AppSettings::setLaunchAtLogin(bool value) {
    assign(launchAtLogin_, value, loginStream_, false);
}
void AppSettings::setIgnoredBundleIDs(std::vector<std::string> value) {
    assign(ignoredBundleIDs_, std::move(value), ignoredStream_, true);
}

void AppSettings::toggleIgnore(const std::string& bundleID) {
    // Editing a copy lets will-change observers still see the old list. With duplicates, toggling
    // "a" in [a, b, a] leaves [b, a], which still contains it.
    auto list = ignoredBundleIDs_;
    auto it = std::find(list.begin(), list.end(), bundleID);
    if (it == list.end())
        list.push_back(bundleID);
    else
        list.erase(it);
    setIgnoredBundleIDs(std::move(list));
}

bool AppSettings::save() {
    auto& defaults = Platform::current().userDefaults();
    // Stopping early undoes nothing: if showPreview cannot be set, the two flags before it are
    // already written. A change of one setting writes all four keys, so absent ones appear with
    // the first full save.
    return defaults.set(kHotKeysEnabledKey, hotKeysEnabled_) &&
           defaults.set(kDragSnapEnabledKey, dragSnapEnabled_) &&
           defaults.set(kShowPreviewKey, showPreview_) &&
           defaults.set(kIgnoredBundleIDsKey, ignoredBundleIDs_);
}

// Not called on registration, unlike the observers of a value. The wrapper drops the bool, which
// is there only so that this list can share Observers<bool>.
AppSettings::Subscription AppSettings::observeWillChange(std::function<void()> observer) {
    const uint64_t id = willChange_->next++;
    willChange_->entries.emplace(id, [observer = std::move(observer)](bool) { observer(); });
    std::weak_ptr<Observers<bool>> weak = willChange_;
    return Subscription([weak, id] {
        if (auto l = weak.lock()) l->entries.erase(id);
    });
}

AppSettings::Subscription AppSettings::observeSaved(std::function<void(bool)> observer) {
    const uint64_t id = saved_->next++;
    saved_->entries.emplace(id,
                            [observer = std::move(observer)](bool stored) { observer(stored); });
    std::weak_ptr<Observers<bool>> weak = saved_;
    return Subscription([weak, id] {
        if (auto l = weak.lock()) l->entries.erase(id);
    });
}

AppSettings::Subscription AppSettings::observeHotKeysEnabled(std::function<void(bool)> observer) {
    // The type is spelled out because T cannot be deduced from std::function<void(bool)> against
    // std::function<void(const T&)>.
    return subscribe<bool>(hotKeysStream_, std::move(observer), hotKeysEnabled_);
}
AppSettings::Subscription AppSettings::observeDragSnapEnabled(std::function<void(bool)> observer) {
    return subscribe<bool>(dragSnapStream_, std::move(observer), dragSnapEnabled_);
}
AppSettings::Subscription AppSettings::observeShowPreview(std::function<void(bool)> observer) {
    return subscribe<bool>(previewStream_, std::move(observer), showPreview_);
}
AppSettings::Subscription AppSettings::observeLaunchAtLogin(std::function<void(bool)> observer) {
    return subscribe<bool>(loginStream_, std::move(observer), launchAtLogin_);
}
AppSettings::Subscription AppSettings::observeIgnoredBundleIDs(
    std::function<void(const std::vector<std::string>&)> observer) {
    return subscribe<std::vector<std::string>>(ignoredStream_, std::move(observer),
                                               ignoredBundleIDs_);
}

}  // namespace kestro
