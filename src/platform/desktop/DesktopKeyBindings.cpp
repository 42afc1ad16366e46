/*
 * Turns four text formats into one list of key combinations with the action each triggers. Two
 * small parsers do the key names, one for the bracketed accelerators of XFCE and gsettings, one
 * for openbox's dashes, and both hand the last part to KeyCombination::keyNamed. The XFCE readers
 * pass their entries through XfconfEntries, which decides per group between custom and default
 * once all input is seen. No state outlives a call, and duplicates are kept in the result.
 */
#include "platform/desktop/DesktopKeyBindings.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "platform/HotKeyService.h"

namespace kestro {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Case does not matter here, unlike in openboxModifier. None makes fromAccelerator drop the whole
// binding: ignoring an unknown modifier would report a different combination, "<Hyper>d" as a
// plain "d".
std::optional<uint32_t> acceleratorModifier(std::string_view name) {
    const std::string n = lower(name);
    if (n == "primary" || n == "control" || n == "ctrl" || n == "ctl") return controlKey;
    // GTK's Meta sits on the Alt keys of an X keyboard.
    if (n == "alt" || n == "mod1" || n == "meta") return optionKey;
    if (n == "shift" || n == "shft") return shiftKey;
    if (n == "super" || n == "mod4") return cmdKey;
    return std::nullopt;  // Hyper, Mod3...: nothing Kestro binds
}

std::optional<uint32_t> openboxModifier(std::string_view name) {
    if (name == "C") return controlKey;
    if (name == "A" || name == "M" || name == "Mod1") return optionKey;
    if (name == "S") return shiftKey;
    if (name == "W" || name == "Mod4") return cmdKey;
    return std::nullopt;
}

// XFCE's groups and which of their tiers holds what counts.
struct XfconfEntries {
    // Keyed by group. A group present in `custom` with an empty list still hides its defaults.
    std::map<std::string, std::vector<DesktopKeyBinding>> custom, byDefault;

    // Tiers other than "custom" and "default" are ignored, as is a default whose accelerator
    // cannot be read.
    void add(const std::string& group, const std::string& tier, const std::string& accelerator,
             const std::string& action) {
        auto keys = DesktopKeyBindings::fromAccelerator(accelerator);
        if (tier == "custom") {
            auto& list = custom[group];  // present even when it binds nothing Kestro could
            if (keys) list.push_back({*keys, action});
        } else if (tier == "default" && keys) {
            byDefault[group].push_back({*keys, action});
        }
    }

    // Must run after the last add, since a custom tier may come after the defaults it replaces.
    // With both tiers for "commands" but only defaults for "xfwm4", the result is xfwm4's defaults
    // followed by commands' custom bindings.
    std::vector<DesktopKeyBinding> result() const {
        std::vector<DesktopKeyBinding> out;
        for (const auto& [group, list] : byDefault)
            if (!custom.contains(group)) out.insert(out.end(), list.begin(), list.end());
        for (const auto& [group, list] : custom) out.insert(out.end(), list.begin(), list.end());
        return out;
    }
};

}  // namespace

// Strips one "<...>" at a time: "<Primary><Alt>Left" sets controlKey, then optionKey, and leaves
// "Left" as the key name. A "<" without its ">" gives none.
std::optional<KeyCombination> DesktopKeyBindings::fromAccelerator(std::string_view accelerator) {
    KeyCombination keys;
    while (!accelerator.empty() && accelerator.front() == '<') {
        const size_t close = accelerator.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        const auto modifier = acceleratorModifier(accelerator.substr(1, close - 1));
        if (!modifier) return std::nullopt;
        keys.modifiers |= *modifier;
        accelerator.remove_prefix(close + 1);
    }
    const auto key = KeyCombination::keyNamed(accelerator);
    if (!key) return std::nullopt;
    keys.key = *key;
    return keys;
}

// Cuts a chain at its first space, then takes modifiers off the front: "C-A-Left" gives
// controlKey, optionKey and the key "Left". In "C--" the first dash separates and the remaining
// "-" is the key.
std::optional<KeyCombination> DesktopKeyBindings::fromOpenboxKey(std::string_view key) {
    const size_t space = key.find(' ');
    if (space != std::string_view::npos) key = key.substr(0, space);
    KeyCombination keys;
    while (true) {
        const size_t dash = key.find('-');
        // A lone "-" is the minus key, not a separator.
        if (dash == std::string_view::npos || dash + 1 == key.size()) break;
        const auto modifier = openboxModifier(key.substr(0, dash));
        if (!modifier) return std::nullopt;
        keys.modifiers |= *modifier;
        key.remove_prefix(dash + 1);
    }
    const auto symbol = KeyCombination::keyNamed(key);
    if (!symbol) return std::nullopt;
    keys.key = *symbol;
    return keys;
}

// The depth of open <property> elements tells what each one is: 1 a group, 2 a tier, 3 an
// accelerator. Malformed XML ends the loop, as atEnd is then true, and what was read up to there
// is returned.
std::vector<DesktopKeyBinding> DesktopKeyBindings::fromXfconfXml(const std::string& xml) {
    XfconfEntries entries;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::vector<std::string> path;  // the names of the open <property> elements
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("property")) {
            const auto attributes = reader.attributes();
            // Pushed whatever the type or depth, so that each end tag pops its own name; deeper
            // properties match neither branch below.
            path.push_back(attributes.value(QLatin1String("name")).toString().toStdString());
            if (path.size() == 3 &&
                attributes.value(QLatin1String("type")) == QLatin1String("string"))
                entries.add(path[0], path[1], path[2],
                            attributes.value(QLatin1String("value")).toString().toStdString());
            else if (path.size() == 2)
                entries.add(path[0], path[1], "", "");  // the tier exists
        } else if (token == QXmlStreamReader::EndElement &&
                   reader.name() == QLatin1String("property") && !path.empty()) {
            path.pop_back();
        }
    }
    return entries.result();
}

std::vector<DesktopKeyBinding> DesktopKeyBindings::fromXfconfQuery(const std::string& listing) {
    XfconfEntries entries;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        // The property runs to the first blank and the rest is the value, so a command with
        // arguments stays whole: "/commands/custom/<Super>e  thunar --daemon" gives the value
        // "thunar --daemon".
        const size_t end = line.find_first_of(" \t");
        const std::string property = line.substr(0, end);
        std::string value;
        if (end != std::string::npos) {
            const size_t start = line.find_first_not_of(" \t", end);
            if (start != std::string::npos) value = line.substr(start);
        }
        // "/group/tier/accelerator"; deeper ones are options of a binding.
        std::vector<std::string> parts;
        std::istringstream split(property);
        std::string part;
        while (std::getline(split, part, '/')) parts.push_back(part);
        // The leading slash yields an empty first part, so an accelerator's path has four parts.
        // "override" names no key, but its line shows that the tier exists, which matters for a
        // custom tier binding nothing else.
        if (parts.size() != 4 || !parts[0].empty() || parts[3] == "override") {
            if (parts.size() == 4 && parts[3] == "override")
                entries.add(parts[1], parts[2], "", "");
            continue;
        }
        entries.add(parts[1], parts[2], parts[3], value);
    }
    return entries.result();
}

std::vector<DesktopKeyBinding> DesktopKeyBindings::fromGsettings(
    const std::string& listing, std::vector<std::string>* overlong) {
    std::vector<DesktopKeyBinding> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string schema, key;
        // Lines with fewer than two words are skipped. The getline below takes the rest of the
        // line with its leading blank, which counts towards the length limit.
        if (!(fields >> schema >> key)) continue;
        std::string value;
        std::getline(fields, value);
        if (value.size() > kMaxGsettingsValue) {
            // No desktop writes such a value; whatever it holds, it is not read.
            if (overlong) overlong->push_back(schema + " " + key);
            continue;
        }
        // Each '...' of the value, in one pass: a string or a list of them.
        for (size_t open = value.find('\''); open != std::string::npos;) {
            const size_t close = value.find('\'', open + 1);
            if (close == std::string::npos) break;
            if (auto keys =
                    fromAccelerator(std::string_view(value).substr(open + 1, close - open - 1)))
                out.push_back({*keys, key});
            // The search resumes past the closing quote; otherwise the ", " between two list items
            // would be taken for a string. For ['<Super>d', '<Super>e'] this yields two bindings
            // under the same key name.
            open = value.find('\'', close + 1);
        }
    }
    return out;
}

std::vector<DesktopKeyBinding> DesktopKeyBindings::fromOpenboxRc(const std::string& xml) {
    std::vector<DesktopKeyBinding> out;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    int keyboardDepth = 0;  // inside <keyboard>
    int keybindDepth = 0;   // nesting of <keybind>: chains
    std::optional<KeyCombination> current;
    std::string action;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = reader.name();
            if (name == QLatin1String("keyboard")) {
                ++keyboardDepth;
            } else if (keyboardDepth > 0 && name == QLatin1String("keybind")) {
                // Only the outermost keybind sets `current`; those nested in it are later steps of
                // the chain and just change the depth.
                if (++keybindDepth == 1) {
                    current = fromOpenboxKey(
                        reader.attributes().value(QLatin1String("key")).toString().toStdString());
                    action.clear();
                }
            } else if (keybindDepth > 0 && name == QLatin1String("action") && action.empty()) {
                // The first named action at any depth inside the outer keybind is kept, so a chain
                // can carry the action of an inner step.
                action = reader.attributes().value(QLatin1String("name")).toString().toStdString();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const auto name = reader.name();
            if (name == QLatin1String("keyboard")) {
                --keyboardDepth;
            } else if (keyboardDepth > 0 && name == QLatin1String("keybind") &&
                       --keybindDepth == 0 && current) {
                // Reached only when the outermost keybind closes with a readable key. The depth is
                // lowered before `current` is tested, so an unreadable key still leaves the count
                // right for the next keybind.
                out.push_back({*current, action.empty() ? "chain" : action});
                current.reset();
            }
        }
    }
    return out;
}

}  // namespace kestro
