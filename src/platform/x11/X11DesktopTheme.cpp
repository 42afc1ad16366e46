/*
 * Gathers the desktop's hints about light and dark from several sources and tells the observer
 * when the verdict changes. Files and environment are read once into base_; readXSettings() lays
 * the settings daemon's values over them, and the colour scheme from gsettings is added when its
 * process ends. The result goes through update(), which compares the verdicts before and after.
 * The panel's own dark mode is kept apart from the hints and is asked for once, at construction.
 */
#include "platform/x11/X11DesktopTheme.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files/XdgConfigHome.h"
#include "platform/x11/X11EventPump.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XReply.h"
#include "platform/x11/XSettings.h"

namespace kestro {

namespace {

// The property is a few kilobytes; anything far larger is not a settings daemon's.
constexpr uint32_t kMaxSettingsLongs = 64 * 1024;

DesktopThemeHints fromFilesAndEnvironment() {
    DesktopThemeHints hints;
    // An empty GTK_THEME counts as unset.
    if (const char* theme = std::getenv("GTK_THEME"); theme && *theme)
        hints.gtkThemeOverride = theme;
    std::ifstream in(xdgConfigHome("/") / "gtk-3.0" / "settings.ini");
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        hints.gtkThemeName = DesktopTheme::iniValue(text.str(), "Settings", "gtk-theme-name");
        // A missing key leaves the preference as it was; a key that is there counts as true only
        // for "1" or "true".
        if (auto dark =
                DesktopTheme::iniValue(text.str(), "Settings", "gtk-application-prefer-dark-theme"))
            hints.preferDarkTheme = *dark == "1" || *dark == "true";
    }
    return hints;
}

}  // namespace

X11DesktopTheme::X11DesktopTheme(XConnection& x, X11EventPump& events)
    : x_(x), base_(fromFilesAndEnvironment()), hints_(base_) {
    // The selection is per screen: screen 0 gives "_XSETTINGS_S0". Its owner is the window that
    // carries the settings.
    const std::string name = "_XSETTINGS_S" + std::to_string(x_.screenNumber());
    selection_ = x_.intern(name.c_str());
    settings_ = x_.intern("_XSETTINGS_SETTINGS");
    // No observer can be set yet, so this first reading calls nobody. The two questions after it
    // are answered later, through the event loop.
    readXSettings();
    askColorScheme();
    askPanelDarkMode();
    events.addListener([this](const xcb_generic_event_t& event) {
        const uint8_t type = event.response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            // A settings daemon announces itself with MANAGER on the root when it starts.
            const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(event);
            // The second data word of a MANAGER message names the selection taken, so managers of
            // other selections are ignored.
            if (m.type == x_.ewmh()->MANAGER && m.format == 32 && m.data.data32[1] == selection_) {
                readXSettings();
                askColorScheme();
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (owner_ != XCB_NONE && p.window == owner_ && p.atom == settings_) {
                readXSettings();
                askColorScheme();
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto& d = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            // With the daemon gone, reading again finds either a new owner or none, and then the
            // values from files and environment apply.
            if (owner_ != XCB_NONE && d.window == owner_) readXSettings();
        }
        return false;
    });
}

X11DesktopTheme::~X11DesktopTheme() {
    for (auto* process : {gsettings_.get(), xfconf_.get()}) {
        if (!process) continue;
        // Cut off first, so the finished handlers do not run, and perhaps call the observer, while
        // the object is being destroyed.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void X11DesktopTheme::askPanelDarkMode() {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toUpper();
    // Elsewhere panelDarkMode_ stays empty, and the panel then follows the theme.
    if (!desktop.contains("XFCE")) return;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xfconf-query"));
    if (program.isEmpty()) return;
    xfconf_ = std::make_unique<QProcess>();
    QProcess* process = xfconf_.get();
    QObject::connect(process, &QProcess::finished, process, [this, process](int code) {
        // Unset means the panel's default, which is dark.
        const std::string value = process->readAllStandardOutput().trimmed().toStdString();
        const bool wasDark = panelIsDark();
        // Only a successful answer of "false" makes the panel light; a failed query counts as
        // dark.
        panelDarkMode_ = code != 0 || value != "false";
        // In a dark theme the panel is dark already, so the answer changes nothing and the
        // observer is not called.
        if (panelIsDark() != wasDark && changed_) changed_();
    });
    process->start(program, {QStringLiteral("-c"), QStringLiteral("xfce4-panel"),
                             QStringLiteral("-p"), QStringLiteral("/panels/dark-mode")});
}

void X11DesktopTheme::readXSettings() {
    xcb_connection_t* c = x_.raw();
    owner_ = XCB_NONE;
    // Starts from base_ and not from hints_, so a value the daemon no longer gives falls back to
    // the files. The colour scheme does not come from the daemon and is put back by hand.
    DesktopThemeHints hints = base_;
    hints.colorScheme = colorScheme_;
    auto owner = fetchReply<xcb_get_selection_owner_reply_t>(
        c, xcb_get_selection_owner_reply, xcb_get_selection_owner(c, selection_));
    // Events are asked for before the property is read, so a change right after the read is still
    // reported. Without an owner, owner_ stays XCB_NONE and the listener ignores property and
    // destroy events.
    if (owner && owner->owner != XCB_NONE &&
        x_.addEventMask(owner->owner,
                        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
        owner_ = owner->owner;
        auto reply = fetchReply<xcb_get_property_reply_t>(
            c, xcb_get_property_reply,
            xcb_get_property(c, 0, owner_, settings_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             kMaxSettingsLongs));
        if (reply && reply->format == 8) {
            const auto values = XSettings::parse(
                std::string_view(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 static_cast<size_t>(xcb_get_property_value_length(reply.get()))));
            // The daemon's word goes over the files: it is what GTK programs follow.
            if (auto it = values.find("Net/ThemeName"); it != values.end())
                if (auto* name = std::get_if<std::string>(&it->second)) hints.gtkThemeName = *name;
            if (auto it = values.find("Gtk/ApplicationPreferDarkTheme"); it != values.end())
                if (auto* dark = std::get_if<int32_t>(&it->second))
                    hints.preferDarkTheme = *dark != 0;
        }
    }
    update(hints);
}

void X11DesktopTheme::askColorScheme() {
    // GNOME says dark only through its colour scheme; gsettings answers from the user's dconf
    // without a round trip over the bus. Asked in the background: it never holds up the start.
    if (gsettings_ && gsettings_->state() != QProcess::NotRunning) return;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty()) return;
    gsettings_ = std::make_unique<QProcess>();
    QProcess* process = gsettings_.get();
    QObject::connect(process, &QProcess::finished, process, [this, process](int code) {
        std::optional<std::string> scheme;
        // A failed call, as when the schema is not installed, leaves the scheme empty; that also
        // clears one known before.
        if (code == 0)
            scheme = DesktopTheme::unquoted(process->readAllStandardOutput().toStdString());
        if (scheme == colorScheme_) return;
        colorScheme_ = scheme;
        // Built on the current hints, so the daemon's values stay and only the scheme is
        // exchanged.
        DesktopThemeHints hints = hints_;
        hints.colorScheme = colorScheme_;
        update(hints);
    });
    process->start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("color-scheme")});
}

void X11DesktopTheme::update(const DesktopThemeHints& hints) {
    // Both verdicts must be taken before hints_ is replaced, since they are worked out from it.
    // Going from one light theme to another stores the new name but does not call the observer.
    const bool wasDark = isDark(), panelWasDark = panelIsDark();
    hints_ = hints;
    if ((isDark() != wasDark || panelIsDark() != panelWasDark) && changed_) changed_();
}

}  // namespace kestro
