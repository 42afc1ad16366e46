#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kestro {

// Kestro's copy of its GNOME Shell extension in the user's extensions folder, put there without
// losing anything Kestro did not write. Kestro knows its own copies by a list of the files it
// wrote, with their contents' hashes, kept beside them: a folder with a file that is not in the
// list, or one changed since, is the user's (or another program's) and is set aside under a new
// name beside it, never deleted. A symbolic link stays one: Kestro's copy goes where it leads
// when that is a copy of Kestro's own; a link to anything else is set aside like a folder.
namespace GnomeExtensionFiles {

// Beside the extension: the program it serves (read by the extension), and the list of files
// Kestro wrote.
inline constexpr const char* kExecutableFile = "kestro-executable";
inline constexpr const char* kManifestFile = ".kestro-files";

enum class Result { unchanged, installed, failed };

using Log = std::function<void(const std::string& line)>;

// Puts a copy of `source` (Kestro's own files of the extension) at `place`, naming `executable`
// as the program it serves. A folder or link at `place` that is not a copy Kestro wrote is set
// aside first. Every step that fails is logged with its error, and nothing is claimed after it.
Result install(const std::filesystem::path& source, const std::filesystem::path& place,
               const std::string& executable, const Log& log);

// Whether `folder` holds exactly the files Kestro wrote there, unchanged.
bool isKestrosCopy(const std::filesystem::path& folder);

}  // namespace GnomeExtensionFiles

}  // namespace kestro
