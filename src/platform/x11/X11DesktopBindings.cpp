/*
 * Works out which desktop and window manager are running, then gathers the key combinations they
 * hold so that one can be looked up later. refresh() does the gathering: it takes the environment
 * and root window properties first, turns them into a self-contained job, and hands that job to
 * the reader, whose result replaces bindings_. find() and the accessors see just what the last
 * refresh() stored, so before the first one nothing is bound. Openbox is treated as a layer that
 * can sit on top of a desktop's own bindings.
 */
#include "platform/x11/X11DesktopBindings.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/desktop/DesktopFile.h"
#include "platform/desktop/DesktopTool.h"
#include "platform/desktop/GsettingsKeyBindings.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XReply.h"

namespace kestro {

namespace {

// A real rc.xml or xfconf channel is a few tens of kilobytes.
constexpr size_t kMaxSettingsFile = 1 << 20;

// An unset variable and one set to nothing both come back as an empty string, so callers test a
// single case.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string configHome() {
    if (auto v = env("XDG_CONFIG_HOME"); !v.empty()) return v;
    return env("HOME") + "/.config";
}

// Order is kept because earlier directories take precedence. Empty parts are dropped: "/a::/b"
// gives /a and /b, since an empty part would turn into a path starting at the filesystem root.
std::vector<std::string> configDirs() {
    std::string dirs = env("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    std::vector<std::string> out;
    std::istringstream in(dirs);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty()) out.push_back(dir);
    return out;
}

// The first of these files that can be read; each one refused costs a line.
std::optional<std::string> firstFile(const std::vector<std::string>& paths,
                                     std::vector<std::string>& warnings) {
    // Files are not merged: the first one read ends the search, even if it turns out to hold no
    // bindings. A failure that leaves no refusal text is passed over silently.
    for (const auto& path : paths) {
        std::string refusal;
        if (auto text = readDesktopFile(path, kMaxSettingsFile, &refusal)) return text;
        if (!refusal.empty())
            warnings.push_back("Kestro: the desktop's key bindings in " + path +
                               " are not read: " + refusal);
    }
    return std::nullopt;
}

// Compares whole colon-separated parts, ignoring case in `current`; `name` must be lowercase
// already. "ubuntu:GNOME" matches "gnome", and "X-Cinnamon" matches "cinnamon" through the "x-"
// form.
bool desktopIs(const std::string& current, const char* name) {
    std::string lowered;
    for (char c : current) lowered.push_back(static_cast<char>(std::tolower(c)));
    std::istringstream in(lowered);
    std::string part;
    while (std::getline(in, part, ':'))
        if (part == name || part == std::string("x-") + name) return true;
    return false;
}

DesktopBindingsRead xfce(bool bus, const std::vector<std::string>& paths) {
    // xfconfd knows the settings in force; without it, the files it would read. Only on the
    // session's bus: asked without one, the tool would start a bus of its own.
    DesktopBindingsRead out;
    std::string problem;
    if (auto listing =
            bus ? runDesktopTool(QStringLiteral("xfconf-query"),
                                 {QStringLiteral("-c"), QStringLiteral("xfce4-keyboard-shortcuts"),
                                  QStringLiteral("-l"), QStringLiteral("-v")},
                                 &problem)
                : std::nullopt) {
        out.bindings = DesktopKeyBindings::fromXfconfQuery(*listing);
        return out;
    }
    // Without a bus the tool was never run and `problem` is still empty, so falling back to the
    // files adds no warning here.
    if (!problem.empty())
        out.warnings.push_back("Kestro: the desktop's key bindings are not read from " + problem);
    if (auto xml = firstFile(paths, out.warnings))
        out.bindings = DesktopKeyBindings::fromXfconfXml(*xml);
    return out;
}

}  // namespace

// The root property holds the id of a window that the window manager owns, and the name is read
// from that window. The length is counted in 4-byte units, so 256 allows up to 1024 bytes. A
// missing property or reply gives an empty name, which matches no window manager in refresh().
std::string X11DesktopBindings::windowManagerName() {
    xcb_connection_t* c = x_.raw();
    auto check = x_.cardinals(x_.root(), x_.intern("_NET_SUPPORTING_WM_CHECK"));
    if (!check || check->empty()) return {};
    auto reply = fetchReply<xcb_get_property_reply_t>(
        c, xcb_get_property_reply,
        xcb_get_property(c, 0, (*check)[0], x_.intern("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0,
                         256));
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

std::optional<std::string> X11DesktopBindings::openboxConfigFile() {
    // openbox says on the root which file it read: the one given with --config-file, too.
    xcb_connection_t* c = x_.raw();
    auto reply = fetchReply<xcb_get_property_reply_t>(
        c, xcb_get_property_reply,
        xcb_get_property(c, 0, x_.root(), x_.intern("_OB_CONFIG_FILE"), XCB_GET_PROPERTY_TYPE_ANY,
                         0, 1024));
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0) return std::nullopt;
    // Property data has no terminating zero, so the string is built from the reported length.
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

void X11DesktopBindings::refresh() {
    // What the X server says is asked here; the files and tools are read by the reader's thread.
    const std::string current = env("XDG_CURRENT_DESKTOP");
    const std::string wm = windowManagerName();
    DesktopBindingsReader::Read read;
    // Must be emptied before the tests below: the Openbox branch takes an empty name to mean that
    // no desktop was recognized.
    desktop_.clear();
    if (desktopIs(current, "xfce")) {
        desktop_ = "XFCE";
        const std::string file = "/xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml";
        std::vector<std::string> paths{configHome() + file};
        for (const auto& dir : configDirs()) paths.push_back(dir + file);
        // Captures are copies, and the bus test is evaluated now, so the job touches neither this
        // object nor the X connection when it runs.
        read = [bus = !env("DBUS_SESSION_BUS_ADDRESS").empty(), paths] { return xfce(bus, paths); };
    } else if (desktopIs(current, "mate") || wm == "Marco") {
        desktop_ = "MATE";
        read = [] {
            return gsettingsKeyBindings({"org.mate.Marco.global-keybindings",
                                         "org.mate.Marco.window-keybindings",
                                         "org.mate.SettingsDaemon.plugins.media-keys"});
        };
    } else if (desktopIs(current, "cinnamon") || wm.find("Muffin") != std::string::npos) {
        desktop_ = "Cinnamon";
        read = [] {
            return gsettingsKeyBindings({"org.cinnamon.desktop.keybindings.wm",
                                         "org.cinnamon.desktop.keybindings.media-keys",
                                         "org.cinnamon.muffin.keybindings"});
        };
    } else if (desktopIs(current, "gnome") || wm == "GNOME Shell" || wm == "Mutter") {
        desktop_ = "GNOME";
        read = [] { return gsettingsKeyBindings(gnomeKeyBindingSchemas()); };
    }
    // Not part of the chain above, because Openbox can manage windows inside another desktop. With
    // MATE running on Openbox, desktop_ stays "MATE" and both sets of bindings are read.
    if (wm == "Openbox") {
        const bool lxqt = desktopIs(current, "lxqt");
        if (desktop_.empty()) desktop_ = lxqt ? "LXQt" : "Openbox";
        const std::string name = lxqt ? "lxqt-rc.xml" : "rc.xml";
        std::vector<std::string> paths;
        // The paths go from most to least specific, as firstFile stops at the first readable one:
        // the file Openbox reports, the user's, then the system-wide ones.
        if (auto file = openboxConfigFile()) paths.push_back(*file);
        paths.push_back(configHome() + "/openbox/" + name);
        for (const auto& dir : configDirs()) paths.push_back(dir + "/openbox/" + name);
        if (lxqt) paths.push_back("/usr/share/lxqt/openbox/lxqt-rc.xml");
        for (const auto& dir : configDirs()) paths.push_back(dir + "/openbox/rc.xml");
        // The desktop's job is moved into the new one before `read` is overwritten. It is empty
        // when no desktop matched, hence the test before calling it.
        read = [desktop = std::move(read), paths] {
            DesktopBindingsRead out = desktop ? desktop() : DesktopBindingsRead{};
            if (auto xml = firstFile(paths, out.warnings)) {
                auto found = DesktopKeyBindings::fromOpenboxRc(*xml);
                out.bindings.insert(out.bindings.end(), found.begin(), found.end());
            }
            return out;
        };
    }
    // With nothing recognized the list is emptied, so bindings from an earlier desktop do not
    // linger.
    bindings_ = read ? reader_.read(std::move(read)) : std::vector<DesktopKeyBinding>{};
}

std::optional<std::string> X11DesktopBindings::find(const KeyCombination& keys) const {
    // The first match wins, so a desktop's own binding is reported ahead of an Openbox one for the
    // same keys. Both carry the desktop_ label.
    for (const auto& b : bindings_)
        if (b.keys == keys) return desktop_ + ": " + b.action;
    return std::nullopt;
}

}  // namespace kestro
