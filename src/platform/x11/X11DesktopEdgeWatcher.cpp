/*
 * Keeps one verdict, whether window drags belong to the running window manager, up to date in the
 * background so that asking for it costs nothing. identify() finds the manager's setting by name,
 * read() starts the reader for the store that holds it, the reader fills reading_.on, and decide()
 * turns setting and reading into owns_ and logs a change. File and openbox notices pass through
 * the settle_ timer, while a new manager, a new desktop count or an xfconf notice is handled at
 * once. Answers of the tool, the bus and the reader thread arrive later through the event loop, so
 * each handler looks at setting_ again before it uses its result.
 */
#include "platform/x11/X11DesktopEdgeWatcher.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <utility>

#include "platform/desktop/DesktopFile.h"

#include "platform/x11/X11EventPump.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XReply.h"

namespace kestro {

namespace {

const QString kXfconfService = QStringLiteral("org.xfce.Xfconf");
const QString kXfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString kXfconfInterface = QStringLiteral("org.xfce.Xfconf");
// Openbox's warp time when its configuration names none.
constexpr int kOpenboxDefaultWarp = 400;

// An empty XDG_CONFIG_HOME counts as unset, so the path is then ~/.config and not a folder at the
// file system's root.
QString configHome() {
    const QByteArray set = qgetenv("XDG_CONFIG_HOME");
    if (!set.isEmpty()) return QString::fromLocal8Bit(set);
    return QDir::homePath() + QStringLiteral("/.config");
}

// A real rc.xml is a few tens of kilobytes.
constexpr size_t kMaxOpenboxConfig = 1 << 20;
// How long a read of openbox's configuration may take before the log says it is still going.
constexpr int kOpenboxReadDeadlineMs = 2000;

// openbox_config/mouse/screenEdgeWarpTime of the configuration's text; none when it is no XML.
std::optional<int> openboxWarpTime(const std::string& text) {
    // depth counts the open elements: the root is 1, mouse is 2, screenEdgeWarpTime is 3. A mouse
    // element nested deeper, or the warp time under another section, is therefore passed over.
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    int depth = 0;
    bool inMouse = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("mouse")) inMouse = true;
            if (inMouse && depth == 3 && xml.name() == QLatin1String("screenEdgeWarpTime")) {
                bool ok = false;
                // Text that is no number gives 0, which the caller takes as the warp being off.
                // readElementText() also consumes the end tag, which would upset depth if the loop
                // went on, but the function returns here.
                const int ms = xml.readElementText().trimmed().toInt(&ok);
                return ok ? ms : 0;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2) inMouse = false;
            --depth;
        }
    }
    // Reached only when no warp time was found: broken XML means unknown, while a well-formed file
    // without the element means the default of 400, so the warp is on. An error after the element
    // goes unnoticed, since the value has already been returned.
    if (xml.hasError()) return std::nullopt;
    return kOpenboxDefaultWarp;
}

}  // namespace

X11DesktopEdgeWatcher::X11DesktopEdgeWatcher(XConnection& x, X11EventPump& events, Log diagnostic)
    : x_(x),
      diagnostic_(std::move(diagnostic)),
      files_(std::make_unique<QFileSystemWatcher>()),
      settle_(std::make_unique<QTimer>()) {
    // Both atoms must exist before identify() at the end of the constructor: with openbox running
    // it goes straight on to readOpenbox(), which asks for the property by obConfigFile_.
    obConfigFile_ = x_.intern("_OB_CONFIG_FILE");
    obTheme_ = x_.intern("_OB_THEME");
    settle_->setSingleShot(true);
    // Each start() of the running timer begins the 100 ms anew: notices at 0, 40 and 90 ms lead to
    // a single read at about 190 ms.
    settle_->setInterval(100);
    QObject::connect(settle_.get(), &QTimer::timeout, this, [this] { read(); });
    auto changed = [this](const QString&) { settle_->start(); };
    QObject::connect(files_.get(), &QFileSystemWatcher::fileChanged, this, changed);
    QObject::connect(files_.get(), &QFileSystemWatcher::directoryChanged, this, changed);
    events.addListener([this](const xcb_generic_event_t& e) { onEvent(e); });
    identify();
}

X11DesktopEdgeWatcher::~X11DesktopEdgeWatcher() {
    if (gsettings_) {
        // Disconnected first, so that the end brought about by kill() does not run the finished
        // handler during destruction. The wait, at most a second, lets the process end before its
        // QProcess is destroyed.
        gsettings_->disconnect();
        gsettings_->kill();
        gsettings_->waitForFinished(1000);
    }
}

// setting_ alone is not enough: it is also filled for a known manager whose edge action is off or
// not yet read.
std::optional<std::string> X11DesktopEdgeWatcher::owner() const {
    if (!owns_ || !setting_) return std::nullopt;
    return setting_->windowManager;
}

void X11DesktopEdgeWatcher::onEvent(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client with SendEvent; masking it off lets those
    // match as well.
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (e.window != x_.root()) return;
    auto* ewmh = x_.ewmh();
    if (e.atom == ewmh->_NET_SUPPORTING_WM_CHECK) {
        identify();
    } else if (e.atom == ewmh->_NET_NUMBER_OF_DESKTOPS) {
        auto n = x_.cardinals(x_.root(), ewmh->_NET_NUMBER_OF_DESKTOPS, 1);
        // A missing or unreadable count is taken as one desktop, with which openbox's warp does
        // not count as on. The setting itself has not changed, so decide() is enough and nothing
        // is read again.
        reading_.desktops = n && !n->empty() ? static_cast<int>(n->front()) : 1;
        decide();
    } else if ((e.atom == obConfigFile_ || e.atom == obTheme_) && setting_ &&
               setting_->store == X11DesktopEdges::Setting::Store::openbox) {
        settle_->start();
    }
}

// Takes the name from the check window that the root property points to. With no such window, or
// no name on it, the name stays empty, which matches no known manager and so gives drags back to
// Kestro.
void X11DesktopEdgeWatcher::identify() {
    auto* ewmh = x_.ewmh();
    std::string name;
    auto check = x_.cardinals(x_.root(), ewmh->_NET_SUPPORTING_WM_CHECK, 1);
    if (check && !check->empty()) {
        xcb_ewmh_get_utf8_strings_reply_t r;
        if (xcb_ewmh_get_wm_name_reply(ewmh, xcb_ewmh_get_wm_name(ewmh, check->front()), &r,
                                       nullptr)) {
            name.assign(r.strings, r.strings_len);
            xcb_ewmh_get_utf8_strings_reply_wipe(&r);
        }
    }
    // The same manager announcing itself again keeps its reading and its file watches. An empty
    // name always goes on, so the first call from the constructor reaches decide() even where no
    // manager runs.
    if (name == windowManager_ && !name.empty()) return;
    windowManager_ = name;
    setting_ = X11DesktopEdges::settingOf(name);
    // The old manager's value must not decide for the new one while its own setting is still being
    // read. This also puts the desktop count back to 1, so the count is fetched again right after.
    reading_ = {};
    auto n = x_.cardinals(x_.root(), ewmh->_NET_NUMBER_OF_DESKTOPS, 1);
    reading_.desktops = n && !n->empty() ? static_cast<int>(n->front()) : 1;
    // Paths of the previous manager's store are dropped; the reader started below adds its own.
    // The emptiness checks are there because Qt warns when asked to remove an empty list.
    if (!files_->files().isEmpty()) files_->removePaths(files_->files());
    if (!files_->directories().isEmpty()) files_->removePaths(files_->directories());
    read();
}

// Every way through leads to decide(), at once or when an answer comes in. Without a setting there
// is nothing to read, and decide() then ends any ownership left from the manager before.
void X11DesktopEdgeWatcher::read() {
    if (!setting_) {
        decide();
        return;
    }
    switch (setting_->store) {
        case X11DesktopEdges::Setting::Store::gsettings:
            readGsettings();
            break;
        case X11DesktopEdges::Setting::Store::xfconf:
            readXfconf();
            break;
        case X11DesktopEdges::Setting::Store::openbox:
            readOpenbox();
            break;
    }
}

// Called on each read and harmless to repeat. The repetition matters: Qt stops watching a file
// once it is removed or replaced, and the next read adds the new file under the same path. A path
// that does not exist yet is skipped, as it cannot be watched.
void X11DesktopEdgeWatcher::watch(const QString& path) {
    if (QFileInfo(path).isDir()) {
        if (!files_->directories().contains(path)) files_->addPath(path);
    } else if (QFileInfo::exists(path) && !files_->files().contains(path)) {
        files_->addPath(path);
    }
}

void X11DesktopEdgeWatcher::readGsettings() {
    // The user's settings database is replaced whole on every change: its folder says when.
    const QString dconf = configHome() + QStringLiteral("/dconf");
    // A folder must exist to be watched; created here, it also shows the very first setting the
    // user saves.
    QDir().mkpath(dconf);
    watch(dconf);
    watch(dconf + QStringLiteral("/user"));
    // The running tool may have read the old value, so the request is put off by another settle
    // interval instead of being dropped. It also keeps the assignment below from destroying a
    // QProcess that is still at work.
    if (gsettings_ && gsettings_->state() != QProcess::NotRunning) {
        settle_->start();
        return;
    }
    gsettings_ = std::make_unique<QProcess>();
    gsettings_->setProgram(QStringLiteral("gsettings"));
    gsettings_->setArguments({QStringLiteral("get"), QString::fromStdString(setting_->schema),
                              QString::fromStdString(setting_->key)});
    QProcess* p = gsettings_.get();
    QObject::connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus) {
        // The window manager may have changed while the tool ran.
        if (!setting_ || setting_->store != X11DesktopEdges::Setting::Store::gsettings) return;
        // A failed run and output that is neither true nor false both leave the value empty, and
        // an empty value leaves drags with Kestro.
        const auto value =
            code == 0
                ? X11DesktopEdges::parseGsettingsBool(p->readAllStandardOutput().toStdString())
                : std::nullopt;
        if (!value && diagnostic_)
            diagnostic_("Kestro: could not read " + setting_->schema + " " + setting_->key + ": " +
                        p->readAllStandardError().trimmed().toStdString());
        reading_.on = value;
        decide();
    });
    QObject::connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Qt emits no finished signal for a program that failed to start, so this is the only
        // place where that case gets its decision. After a crash finished does follow, and the
        // handler above deals with it.
        if (error != QProcess::FailedToStart || !setting_) return;
        if (diagnostic_) diagnostic_("Kestro: gsettings is not installed; drags stay Kestro's");
        reading_.on.reset();
        decide();
    });
    p->start();
}

void X11DesktopEdgeWatcher::readXfconf() {
    // Only a session's own bus: without its address the bus library would start a new one, whose
    // xfconf knows nothing of the running desktop (and which outlives this program).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        reading_.on.reset();
        decide();
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reading_.on.reset();
        decide();
        return;
    }
    // The bus connection is subscribed to once and stays so when the window manager changes;
    // onXfconfNotice() ignores notices that do not concern the current setting. Subscribing comes
    // before the GetProperty call, so a change made between the two is still heard.
    if (!xfconfConnected_) {
        // The slot is found by its signature as text, so renaming onXfconfNotice() or changing its
        // parameter breaks this at run time and not when compiling.
        const bool changed = bus.connect(kXfconfService, kXfconfPath, kXfconfInterface,
                                         QStringLiteral("PropertyChanged"), this,
                                         SLOT(onXfconfNotice(QDBusMessage)));
        const bool removed = bus.connect(kXfconfService, kXfconfPath, kXfconfInterface,
                                         QStringLiteral("PropertyRemoved"), this,
                                         SLOT(onXfconfNotice(QDBusMessage)));
        if ((!changed || !removed) && diagnostic_)
            diagnostic_("Kestro: xfconf's change notices cannot be followed: " +
                        bus.lastError().message().toStdString());
        xfconfConnected_ = true;
    }
    auto call = QDBusMessage::createMethodCall(kXfconfService, kXfconfPath, kXfconfInterface,
                                               QStringLiteral("GetProperty"));
    call << QString::fromStdString(setting_->schema) << QString::fromStdString(setting_->key);
    // The call does not block; the answer comes through the event loop. The pending watcher is a
    // child of this object, so it goes with it if no answer has come by then, and otherwise
    // deletes itself in the handler.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<QDBusVariant> reply = *w;
            w->deleteLater();
            if (!setting_ || setting_->store != X11DesktopEdges::Setting::Store::xfconf) return;
            if (reply.isValid()) {
                reading_.on = reply.value().variant().toBool();
            } else if (reply.error().name().endsWith(QLatin1String("PropertyNotFound"))) {
                // Not set by anyone: the window manager uses its own default.
                reading_.on = setting_->shippedDefault;
            } else {
                // Any other error, such as no xfconf on the bus, leaves the setting unknown, which
                // is not the same as off but also keeps drags with Kestro.
                reading_.on.reset();
            }
            decide();
        });
}

void X11DesktopEdgeWatcher::onXfconfNotice(const QDBusMessage& notice) {
    if (!setting_ || setting_->store != X11DesktopEdges::Setting::Store::xfconf) return;
    const QList<QVariant> args = notice.arguments();
    // The first two arguments are channel and property, here "xfwm4" and "/general/tile_on_move";
    // notices for other properties end here. A change carries the new value as the third, so no
    // further call is needed.
    if (args.size() < 2 || args[0].toString().toStdString() != setting_->schema ||
        args[1].toString().toStdString() != setting_->key)
        return;
    if (notice.member() == QLatin1String("PropertyRemoved")) {
        // Not set by anyone any more: the window manager's own default again.
        reading_.on = setting_->shippedDefault;
    } else if (args.size() >= 3) {
        reading_.on = qvariant_cast<QDBusVariant>(args[2]).variant().toBool();
    }
    decide();
}

void X11DesktopEdgeWatcher::readOpenbox() {
    // Openbox names the file it runs with on the root window.
    QString path;
    xcb_connection_t* c = x_.raw();
    // The length is counted in units of four bytes, so at most 4096 bytes of the path are fetched.
    auto reply = fetchReply<xcb_get_property_reply_t>(
        c, xcb_get_property_reply,
        xcb_get_property(c, 0, x_.root(), obConfigFile_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
    if (reply && reply->format == 8 && xcb_get_property_value_length(reply.get()) > 0)
        path = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    // Otherwise the first rc.xml of the configuration folders, the user's first, as openbox
    // looks for it; a file the user adds later (the desktop's settings tool writes one) is seen
    // when openbox is told to read its configuration again.
    QStringList folders{configHome()};
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    folders += dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        // A path from the root property wins, and the folders are then not searched at all;
        // otherwise the first existing file ends the search.
        if (!path.isEmpty()) break;
        const QString candidate = folder + QStringLiteral("/openbox/rc.xml");
        if (QFileInfo::exists(candidate)) path = candidate;
    }
    if (path.isEmpty()) {
        reading_.on = true;  // no file: openbox's own defaults, the warp on
        decide();
        return;
    }
    watch(path);
    // An editor that saves by replacing the file ends the watch on the old one.
    watch(QFileInfo(path).absolutePath());
    readOpenboxFile(path.toStdString());
}

void X11DesktopEdgeWatcher::readOpenboxFile(const std::string& path) {
    // Any client may name a file in the root property: it is read on a thread of its own, one
    // read at a time, and until it is in, drags stay with whoever has them now.
    if (openboxReading_) {
        // However many requests come during a read, they leave one flag and so cause one further
        // read.
        openboxAgain_ = true;
        return;
    }
    openboxReading_ = true;
    // Tells the deadline timer below which read it belongs to. If read 1 ends after 50 ms and read
    // 2 starts at 1900 ms, the timer of read 1 fires at 2000 ms during read 2, sees 1 against 2
    // and stays silent.
    const int generation = ++openboxReads_;
    struct Outcome {
        std::optional<int> warp;
        std::string refusal;
    };
    // Shared by the thread and the handler, so it lives on if this object goes first. The thread
    // touches only its copies of path and outcome, never this object, and the handler reads the
    // outcome after the thread has finished, so no lock is needed.
    auto outcome = std::make_shared<Outcome>();
    QThread* reader = QThread::create([path, outcome] {
        if (auto text = readDesktopFile(path, kMaxOpenboxConfig, &outcome->refusal))
            outcome->warp = openboxWarpTime(*text);
    });
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    // With this object as context, the handler runs in its thread and not in the reader's, so
    // members are changed in one thread only; it is dropped if the object is gone by then.
    QObject::connect(reader, &QThread::finished, this, [this, path, outcome] {
        openboxReading_ = false;
        // The flag is cleared and tested in one step, before the early return below, so a request
        // made during the read is kept even if the manager has changed.
        if (std::exchange(openboxAgain_, false)) settle_->start();
        if (!outcome->refusal.empty() && diagnostic_)
            diagnostic_("Kestro: openbox's configuration " + path +
                        " is not read: " + outcome->refusal);
        // The window manager may have changed while the file was read.
        if (!setting_ || setting_->store != X11DesktopEdges::Setting::Store::openbox) return;
        // A warp time of 400 gives on and 0 gives off; a file refused or not parsed gives no
        // value.
        if (outcome->warp)
            reading_.on = *outcome->warp > 0;
        else
            reading_.on.reset();
        decide();
    });
    // Only reports: the read goes on, and its result is still used when it comes.
    QTimer::singleShot(kOpenboxReadDeadlineMs, this, [this, path, generation] {
        if (openboxReading_ && generation == openboxReads_ && diagnostic_)
            diagnostic_("Kestro: openbox's configuration " + path + " has not been read within " +
                        std::to_string(kOpenboxReadDeadlineMs / 1000) +
                        " s; drags stay as they are meanwhile");
    });
    reader->start();
}

void X11DesktopEdgeWatcher::decide() {
    const bool owns = setting_ && X11DesktopEdges::desktopOwnsDrags(*setting_, reading_);
    // Logs changes only. owns_ starts as false, so a first verdict that leaves drags with Kestro
    // is not logged.
    if (owns == owns_) return;
    owns_ = owns;
    if (!diagnostic_) return;
    if (owns) {
        const char* what = setting_->action == X11DesktopEdges::Action::tiling
                               ? "edge tiling"
                               : "switching desktops at the screen's edges";
        // setting_ is filled here, since owns cannot be true without it. Openbox has no schema, so
        // its line ends in "(screenEdgeWarpTime)", while Mutter's ends in "(org.gnome.mutter
        // edge-tiling)".
        diagnostic_("Kestro: window drags are left to " + setting_->windowManager + "'s own " +
                    what + " (" + (setting_->schema.empty() ? "" : setting_->schema + " ") +
                    setting_->key + ")");
    } else {
        diagnostic_("Kestro: window drags snap with Kestro");
    }
}

}  // namespace kestro
