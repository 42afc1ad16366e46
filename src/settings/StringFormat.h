#pragma once

#include <string>
#include <vector>

#include "settings/L10n.h"

namespace kestro {

// Fills a printf-style format from a translated table. Understands %@ and %s (text), %d, %i and
// %u with the usual length modifiers (numbers), %%, flags and a width, and positional forms such
// as %2$@. A translation may get its placeholders wrong, so this never fails: a placeholder
// without an argument gives nothing, a number where text is expected is printed as a number and
// text where a number is expected is printed as it is, and anything it does not understand is
// copied unchanged.
std::string formatString(const std::string& format, const std::vector<FormatArg>& args);

}  // namespace kestro
