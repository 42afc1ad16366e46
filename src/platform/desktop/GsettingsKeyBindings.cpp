/*
 * Asks gsettings for one schema after another and merges the bindings found, returning log lines
 * instead of writing them. A schema that gives nothing does not stop the others, but each may use
 * up the tool's full time limit, so the waits add up.
 */
#include "platform/desktop/GsettingsKeyBindings.h"

#include "platform/desktop/DesktopTool.h"

namespace kestro {

DesktopBindingsRead gsettingsKeyBindings(const std::vector<const char*>& schemas) {
    DesktopBindingsRead out;
    for (const char* schema : schemas) {
        std::string problem;
        const auto listing = runDesktopTool(
            QStringLiteral("gsettings"),
            {QStringLiteral("list-recursively"), QString::fromLatin1(schema)}, &problem);
        if (!listing) {
            // An empty `problem` means a missing or failing tool or schema, which is passed over
            // in silence.
            if (!problem.empty())
                out.warnings.push_back("Kestro: the desktop's key bindings in " +
                                       std::string(schema) + " are not read: " + problem);
            continue;
        }
        std::vector<std::string> overlong;
        auto found = DesktopKeyBindings::fromGsettings(*listing, &overlong);
        out.bindings.insert(out.bindings.end(), found.begin(), found.end());
        for (const auto& key : overlong)
            out.warnings.push_back("Kestro: the desktop's key binding " + key + " is longer than " +
                                   std::to_string(DesktopKeyBindings::kMaxGsettingsValue) +
                                   " characters; not read");
    }
    return out;
}

}  // namespace kestro
