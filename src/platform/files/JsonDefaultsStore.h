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
// crash or a full disk leaves either the old file or the new one, never half of one. The file is
// read again before each change is written: a hand edit made while Kestro runs is kept, and only
// the key Kestro changes is taken from Kestro (see set()). A file that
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
    // A value equal to the one Kestro holds is no change: nothing is written, and a value the
    // user gave that key by hand meanwhile stands. Any other value, and every removal, is
    // Kestro's change and wins over the file for that key.
    bool set(const std::string& key, const DefaultsValue& value) override;
    bool remove(const std::string& key) override;
    std::string lastFailure() const override { return lastFailure_; }

    const std::filesystem::path& filePath() const { return file_; }

private:
    // What the file holds now: nothing and no refusal when there is no file.
    struct FileRead {
        std::optional<nlohmann::ordered_json> values;
        std::string refusal;        // why the file cannot be used
        bool inaccessible = false;  // it could not be looked at: nothing to set aside
    };

    void load();
    FileRead readFile() const;
    // Moves the unusable file out of the way; `instead` says what Kestro does now.
    void setAside(const std::string& reason, const std::string& instead);
    // Writes the file as it is now with `name` set to `value` (none: removed). On failure values_
    // and the file are as they were.
    bool commit(const std::string& name, const nlohmann::ordered_json* value);
    bool fail(const std::string& why);
    // `values` as the file holds them, with only the keys in `only` when given; nothing when that
    // would exceed kMaxFileBytes.
    static std::optional<std::string> serialized(const nlohmann::ordered_json& values,
                                                 const std::set<std::string>* only);

    std::filesystem::path directory_;
    std::filesystem::path file_;
    std::function<void(const std::string&)> log_;
    nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
    // Set when an unreadable file could not be moved out of the way: it must not be overwritten.
    bool keepOffDisk_ = false;
    // The keys the app has read or written: what a save keeps when everything would be too much.
    mutable std::set<std::string> used_;
    std::string lastFailure_;
};

}  // namespace kestro
