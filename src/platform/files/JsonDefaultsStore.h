#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "platform/UserDefaults.h"

namespace kestro {

// The user defaults as one JSON object in directory/defaults.json, one key to a line. Values keep
// their JSON types; keys and values the app does not know are carried through every write
// untouched. Each change rewrites the whole file through a temporary file and a rename, so a
// crash or a full disk leaves either the old file or the new one, never half of one. A file that
// is a link to one kept elsewhere stays a link, and every file keeps its mode (new ones are the
// user's alone).
class JsonDefaultsStore : public UserDefaults {
public:
    // The app's own values are flat; a file nested deeper than this is refused while it is read,
    // before the nesting costs stack or memory.
    static constexpr int kMaxDepth = 32;
    // No file larger than this is read or written.
    static constexpr std::size_t kMaxFileBytes = 1 << 20;

    // `log` receives whole lines, already prefixed "Kestro: ".
    JsonDefaultsStore(std::filesystem::path directory, std::function<void(const std::string&)> log);

    std::optional<DefaultsValue> object(const std::string& key) const override;
    bool set(const std::string& key, const DefaultsValue& value) override;
    bool remove(const std::string& key) override;

    const std::filesystem::path& filePath() const { return file_; }

private:
    void load();
    void setAside(const std::string& reason);
    // Writes values_, leaving out the key `without` when given. On failure values_ and the file
    // are as they were.
    bool save(const std::string* without = nullptr);
    // values_ as the file holds it, with only the keys in `only` when given; nothing when that
    // would exceed kMaxFileBytes.
    std::optional<std::string> serialized(const std::string* without,
                                          const std::set<std::string>* only) const;

    std::filesystem::path directory_;
    std::filesystem::path file_;
    std::function<void(const std::string&)> log_;
    nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
    // Set when an unreadable file could not be moved out of the way: it must not be overwritten.
    bool keepOffDisk_ = false;
    // The keys the app has read or written: what a save keeps when everything would be too much.
    mutable std::set<std::string> used_;
};

}  // namespace kestro
