#include "platform/desktop/GsettingsKeyBindings.h"

#include "platform/desktop/DesktopTool.h"

namespace kestro {

std::vector<DesktopKeyBinding> gsettingsKeyBindings(const std::vector<const char*>& schemas) {
    std::vector<DesktopKeyBinding> out;
    for (const char* schema : schemas)
        if (auto listing =
                runDesktopTool(QStringLiteral("gsettings"),
                               {QStringLiteral("list-recursively"), QString::fromLatin1(schema)})) {
            auto found = DesktopKeyBindings::fromGsettings(*listing);
            out.insert(out.end(), found.begin(), found.end());
        }
    return out;
}

}  // namespace kestro
