#pragma once

// Whole files as the tests write and check them.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kestro {

// A path under the system's temporary directory that nothing uses yet: `prefix` and a random
// number.
inline std::filesystem::path freshTempPath(const std::string& prefix) {
    std::random_device random;
    return std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text,
                      std::filesystem::perms perms = std::filesystem::perms(0644)) {
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, perms);
}

// The names in a directory, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kestro
