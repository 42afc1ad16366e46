/*
 * Keeps a local mirror of the Shell's windows and pointer, and carries Kestro's commands the other
 * way. Snapshots arrive as the reply to a blocking call or inside signals, and each one that
 * parses replaces the mirror whole before observers run. Commands collect in an outbox and leave
 * as one message from a zero-delay timer, while key binding waits for its answer. The connected
 * flag governs what is sent: it rises with an accepted snapshot and falls when the bus name goes.
 */
#include "platform/gnome/GnomeSession.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <algorithm>

#include "platform/process/LinuxSystemLog.h"

namespace kestro {

namespace {

// A call the Shell does not answer in this time is a Shell that hangs; Kestro does not.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

// The signals are subscribed to by name, so this works before the extension is on the bus. Each
// slot's parameter types must match the arguments its signal carries, or Qt does not deliver it.
GnomeSession::GnomeSession(QDBusConnection bus, Log log)
    : bus_(std::move(bus)), log_(std::move(log)), trace_(LinuxSystemLog::tracing()) {
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    bus_.connect(service, path, interface, QStringLiteral("Changed"), this, SLOT(changed(QString)));
    bus_.connect(service, path, interface, QStringLiteral("KeyPressed"), this,
                 SLOT(keyPressed(QString)));
    bus_.connect(service, path, interface, QStringLiteral("MoveStarted"), this,
                 SLOT(moveStarted(QString, QString)));
    bus_.connect(service, path, interface, QStringLiteral("MoveStepped"), this,
                 SLOT(moveStepped(int, int)));
    bus_.connect(service, path, interface, QStringLiteral("MoveFinished"), this,
                 SLOT(moveFinished(QString, int, int)));
    watcher_ = new QDBusServiceWatcher(
        service, bus_,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
        this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { appeared(); });
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { vanished(); });
}

GnomeSession::~GnomeSession() {
    if (connected_ && dragSnap_) setDragSnap(false);
}

// Only builds the message; callers append the arguments in order and choose between a blocking
// call and a plain send.
QDBusMessage GnomeSession::call(const char* method) const {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                          QString::fromLatin1(kInterface),
                                          QString::fromLatin1(method));
}

bool GnomeSession::start() {
    QDBusReply<QString> reply = bus_.call(call("Snapshot"), QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        log_("Kestro: GNOME Shell's Kestro extension does not answer (" +
             reply.error().message().toStdString() + ")");
        return false;
    }
    // Read before `takeSnapshot`, which sets the flag itself; the availability observers hear true
    // only when the session was not connected before.
    const bool was = connected_;
    if (!takeSnapshot(reply.value())) return false;
    if (!was)
        for (const auto& o : availabilityObservers_) o(true);
    return true;
}

void GnomeSession::appeared() {
    if (trace_) log_("Kestro: GNOME Shell's Kestro extension appeared");
    // Cleared so that `start` treats this as a new connection and tells the observers, even if the
    // old one was never seen to go.
    connected_ = false;
    if (start()) {
        // `dragSnap_` outlives a lost connection, and the newly appeared extension has to be told
        // of it again.
        if (dragSnap_) setDragSnap(true);
    }
}

void GnomeSession::vanished() {
    if (!connected_) return;
    log_("Kestro: GNOME Shell's Kestro extension went away");
    connected_ = false;
    // Commands meant for the extension that left are dropped rather than sent to its successor.
    outbox_.clear();
    for (const auto& o : availabilityObservers_) o(false);
}

bool GnomeSession::takeSnapshot(const QString& snapshot) {
    std::string why;
    // A report that does not parse changes neither the mirror nor the connected flag, and no
    // observer runs.
    auto parsed = DesktopMirror::parse(snapshot.toStdString(), &why);
    if (!parsed) {
        log_("Kestro: refused a report of GNOME Shell's Kestro extension (" + why +
             "); the last view stays");
        return false;
    }
    state_ = std::move(*parsed);
    // Set before the observer runs, because the observer may send through this session and
    // `setDragSnap` sends nothing while disconnected.
    connected_ = true;
    if (stateObserver_) stateObserver_();
    return true;
}

void GnomeSession::changed(const QString& snapshot) {
    takeSnapshot(snapshot);
}

void GnomeSession::keyPressed(const QString& name) {
    if (keyObserver_) keyObserver_(name.toStdString());
}

void GnomeSession::moveStarted(const QString& snapshot, const QString& windowId) {
    takeSnapshot(snapshot);
    // The Shell starts a move once the pointer has left a small square around the press; a
    // quick hand may be past the window's edge by then. The press itself was on the window.
    if (const auto* w = state_.window(windowId.toStdString()); w && w->frame.width > 0) {
        const MirrorRect& f = w->frame;
        // The far edge is exclusive, hence the minus one: for a frame at x 100 with width 800, a
        // pointer at 905 becomes 899 and one at 95 becomes 100.
        state_.cursorX = std::clamp<double>(state_.cursorX, f.x, f.x + f.width - 1);
        state_.cursorY = std::clamp<double>(state_.cursorY, f.y, f.y + f.height - 1);
    }
    if (trace_)
        log_("Kestro: move of " + windowId.toStdString() + " starts at " +
             std::to_string(int(state_.cursorX)) + "," + std::to_string(int(state_.cursorY)));
    if (moveObserver_) moveObserver_(MovePhase::started, state_.cursorX, state_.cursorY);
}

void GnomeSession::moveStepped(int x, int y) {
    state_.cursorX = x;
    state_.cursorY = y;
    if (moveObserver_) moveObserver_(MovePhase::stepped, x, y);
}

void GnomeSession::moveFinished(const QString& snapshot, int x, int y) {
    takeSnapshot(snapshot);
    if (trace_) log_("Kestro: move ends at " + std::to_string(x) + "," + std::to_string(y));
    // Written after the snapshot, which replaces the whole state and would otherwise overwrite the
    // position the signal gives for the end of the move.
    state_.cursorX = x;
    state_.cursorY = y;
    if (moveObserver_) moveObserver_(MovePhase::finished, x, y);
}

bool GnomeSession::bindKey(const std::string& name, const std::string& accelerator) {
    auto message = call("BindKey");
    message << QString::fromStdString(name) << QString::fromStdString(accelerator);
    // Blocks because the caller needs the verdict at once; each key can hold the main loop for up
    // to `kCallTimeoutMs`. A failed call and a refused key both give false, but only the failed
    // call is logged here, and only while connected.
    QDBusReply<bool> bound = bus_.call(message, QDBus::Block, kCallTimeoutMs);
    if (!bound.isValid()) {
        if (connected_)
            log_("Kestro: GNOME Shell did not bind " + accelerator + ": " +
                 bound.error().message().toStdString());
        return false;
    }
    return bound.value();
}

void GnomeSession::unbindKey(const std::string& name) {
    if (!connected_) return;
    auto message = call("UnbindKey");
    message << QString::fromStdString(name);
    bus_.send(message);
}

void GnomeSession::setDragSnap(bool snaps) {
    // Remembered even while disconnected, so that `appeared` can pass it on later.
    dragSnap_ = snaps;
    if (!connected_) return;
    auto message = call("SetDragSnap");
    message << snaps;
    bus_.send(message);
}

void GnomeSession::queue(std::string commandJson) {
    outbox_.push_back(std::move(commandJson));
    scheduleSend();
}

void GnomeSession::scheduleSend() {
    // One pending timer serves any number of `queue` and `wake` calls made in the same turn.
    if (sendScheduled_) return;
    sendScheduled_ = true;
    // Everything a command writes in this turn leaves together.
    QTimer::singleShot(0, this, [this] {
        // Lowered before the hook runs, so a command queued by the hook still joins this batch;
        // the extra timer it starts finds the outbox empty unless more has been added by then.
        sendScheduled_ = false;
        if (beforeSend_) beforeSend_();
        // While disconnected the commands stay in the outbox, and a later pass sends them once the
        // session is connected.
        if (outbox_.empty() || !connected_) return;
        // Each entry is already JSON text, so joining is enough: {"a":1} and {"b":2} leave as
        // [{"a":1},{"b":2}].
        std::string list = "[";
        for (size_t i = 0; i < outbox_.size(); ++i) {
            if (i) list += ',';
            list += outbox_[i];
        }
        list += ']';
        outbox_.clear();
        if (trace_) log_("Kestro: to GNOME Shell: " + list);
        auto message = call("Apply");
        message << QString::fromStdString(list);
        bus_.send(message);
    });
}

}  // namespace kestro
