#pragma once

#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>

namespace kestro {

// Runs one of the desktop's own tools (gsettings, xfconf-query) and returns what it printed;
// none when it is not installed, fails, does not answer quickly or prints more than any desktop's
// settings take (then it is taken as absent). The last two are said in `problem`, the others are
// the usual answers of a desktop without those settings.
std::optional<std::string> runDesktopTool(const QString& program, const QStringList& arguments,
                                          std::string* problem = nullptr);

// Far above what any desktop's tool prints for its key bindings (a few kilobytes).
constexpr size_t kMaxDesktopToolOutput = 1 << 20;

}  // namespace kestro
