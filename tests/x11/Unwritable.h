#pragma once

#include <filesystem>

namespace kestro::x11test {

// Makes a file or directory unwritable even for root (the immutable attribute), or only by its
// mode when the file system refuses. Undone when it goes away.
class Unwritable {
public:
    explicit Unwritable(std::filesystem::path path);
    ~Unwritable();
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;
    // False when neither way works (root on a file system without the attribute).
    bool holds() const { return holds_; }

private:
    std::filesystem::path path_;
    bool immutable_ = false;
    bool holds_ = false;
};

}  // namespace kestro::x11test
