#include "settings/L10n.h"

namespace kestro {

// Placeholder until the string tables are read: every key is its own text.
std::string L10n::text(const std::string& key) { return key; }
std::string L10n::format(const std::string& key, const std::vector<FormatArg>&) { return key; }

}  // namespace kestro
