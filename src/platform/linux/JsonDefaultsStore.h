#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/UserDefaults.h"

namespace kestro {

// The user defaults as one JSON object in directory/defaults.json. Values keep their JSON types;
// keys and values the app does not know are carried through every write untouched. Each change
// rewrites the whole file through a temporary file and a rename, so a crash or a full disk leaves
// either the old file or the new one, never half of one.
class JsonDefaultsStore : public UserDefaults {
public:
    // `log` receives whole lines, already prefixed "Kestro: ".
    JsonDefaultsStore(std::filesystem::path directory, std::function<void(const std::string&)> log);

    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, const DefaultsValue& value) override;
    void remove(const std::string& key) override;

    const std::filesystem::path& filePath() const { return file_; }

private:
    void load();
    void setAside(const std::string& reason);
    void save();

    std::filesystem::path directory_;
    std::filesystem::path file_;
    std::function<void(const std::string&)> log_;
    nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
    // Set when an unreadable file could not be moved out of the way: it must not be overwritten.
    bool keepOffDisk_ = false;
};

}  // namespace kestro
