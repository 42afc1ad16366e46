#pragma once

#include <QStringList>

#include <optional>
#include <string>

namespace kestro {

// Runs one of the desktop's own tools (gsettings, xfconf-query) and returns what it printed;
// none when it is not installed, fails, or does not answer quickly (then it is taken as absent).
std::optional<std::string> runDesktopTool(const QString& program, const QStringList& arguments);

}  // namespace kestro
