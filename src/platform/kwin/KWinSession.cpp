#include "platform/kwin/KWinSession.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "platform/process/LinuxSystemLog.h"

namespace kestro {

namespace {

constexpr const char* kKWinService = "org.kde.KWin";
constexpr const char* kFetchShortcut = "Kestro: Commands";
// A fetch the script never made (it was being reloaded, say) is asked for again.
constexpr int kFetchRetryMs = 1000;
// The script's waiting call is answered before D-Bus would time it out (25 s), and often enough
// that a script someone unloaded is noticed soon: its call is not renewed after the answer.
constexpr int kKeepAliveMs = 5000;
// How long the script has to renew its waiting call after an answer.
constexpr int kRenewMs = 2000;

QDBusMessage kwinCall(const QString& path, const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(kKWinService, path, interface, method);
}

}  // namespace

KWinSession::KWinSession(QDBusConnection bus, std::string scriptPath, Log log)
    : bus_(std::move(bus)),
      scriptPath_(std::move(scriptPath)),
      log_(std::move(log)),
      trace_(LinuxSystemLog::tracing()) {
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(kFetchRetryMs);
    connect(retry_, &QTimer::timeout, this, [this] {
        if (!fetchAsked_) return;
        fetchAsked_ = false;
        if (!outbox_.empty()) invokeFetch();
    });
    keepAlive_ = new QTimer(this);
    keepAlive_->setSingleShot(true);
    keepAlive_->setInterval(kKeepAliveMs);
    connect(keepAlive_, &QTimer::timeout, this, [this] { answerWaiting(true); });
    renewal_ = new QTimer(this);
    renewal_->setSingleShot(true);
    renewal_->setInterval(kRenewMs);
    connect(renewal_, &QTimer::timeout, this, [this] { checkScript(); });
    kwinWatcher_ = new QDBusServiceWatcher(QString::fromLatin1(kKWinService), bus_,
                                           QDBusServiceWatcher::WatchForRegistration, this);
    connect(kwinWatcher_, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { kwinAppeared(); });
    // Watched from the start, so that a name freed while Kestro looks at who holds it is seen.
    nameWatcher_ = new QDBusServiceWatcher(QString::fromLatin1(kServiceName), bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(nameWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { nameFreed(); });
}

KWinSession::~KWinSession() {
    stop();
}

bool KWinSession::claimName() {
    if (serviceHeld_) return true;
    if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                             QDBusConnection::ExportAllSlots)) {
        log_("Kestro: could not export the KWin bridge on the session bus");
        return false;
    }
    if (!bus_.registerService(QString::fromLatin1(kServiceName))) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        const auto holder = BusPeer::of(bus_, QString::fromLatin1(kServiceName));
        const bool known = nameHolder_ && holder && nameHolder_->pid == holder->pid;
        nameHolder_ = holder.value_or(BusPeer{});
        if (!known)
            log_("Kestro: the bus name " + std::string(kServiceName) + " is taken by " +
                 (holder ? holder->describe() : std::string("another program")) +
                 "; Kestro takes it, and loads its KWin script, as soon as it is free");
        // Freed meanwhile: the watcher may have spoken before the name was asked for.
        if (BusPeer::ownerOf(bus_, QString::fromLatin1(kServiceName)).isEmpty())
            QTimer::singleShot(0, this, [this] { nameFreed(); });
        return false;
    }
    if (nameHolder_) log_("Kestro: the bus name " + std::string(kServiceName) + " is Kestro's now");
    nameHolder_.reset();
    serviceHeld_ = true;
    return true;
}

void KWinSession::nameFreed() {
    if (!nameHolder_ || serviceHeld_) return;
    if (!claimName()) return;
    connected_ = false;
    loaded_ = false;
    loadScript();
}

bool KWinSession::start(std::chrono::milliseconds wait) {
    if (!claimName()) return false;
    if (!loadScript()) return false;
    // The first snapshot makes everything else meaningful: wait for it, with the loop running so
    // that the script's call reaches us.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (connected_ || clock.elapsed() >= wait.count()) loop.quit();
    });
    tick.start(5);
    if (!connected_) loop.exec();
    if (!connected_) log_("Kestro: the KWin script did not answer");
    return connected_;
}

void KWinSession::stop() {
    nameHolder_.reset();
    unloadScript();
    connected_ = false;
    if (serviceHeld_) {
        bus_.unregisterService(QString::fromLatin1(kServiceName));
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        serviceHeld_ = false;
    }
}

bool KWinSession::loadScript() {
    const QString scripting = QStringLiteral("org.kde.kwin.Scripting");
    // A script of the same name (a Kestro that did not quit cleanly) would refuse the new one.
    auto unload = kwinCall(QStringLiteral("/Scripting"), scripting, QStringLiteral("unloadScript"));
    unload << QString::fromLatin1(kScriptName);
    bus_.call(unload);
    auto load = kwinCall(QStringLiteral("/Scripting"), scripting, QStringLiteral("loadScript"));
    load << QString::fromStdString(scriptPath_) << QString::fromLatin1(kScriptName);
    QDBusReply<int> id = bus_.call(load);
    if (!id.isValid() || id.value() < 0) {
        log_("Kestro: KWin did not load its script " + scriptPath_ +
             (id.isValid() ? std::string() : ": " + id.error().message().toStdString()));
        return false;
    }
    loaded_ = true;
    fetchAsked_ = false;
    waiting_.reset();
    auto run = kwinCall(QStringLiteral("/Scripting"), scripting, QStringLiteral("start"));
    bus_.call(run);
    return true;
}

void KWinSession::unloadScript() {
    if (!loaded_) return;
    loaded_ = false;
    auto unload = kwinCall(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                           QStringLiteral("unloadScript"));
    unload << QString::fromLatin1(kScriptName);
    bus_.call(unload, QDBus::Block, 2000);
    restoreEdges();
}

void KWinSession::restoreEdges() {
    if (!edgesHeld_) return;
    edgesHeld_ = false;
    // The script went in the middle of a drag it held KWin's edge actions off for: KWin reads
    // them again from its configuration, where they never changed.
    bus_.call(kwinCall(QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
                       QStringLiteral("reconfigure")),
              QDBus::Block, 2000);
}

void KWinSession::checkScript() {
    if (waiting_ || !loaded_) return;
    auto ask = kwinCall(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                        QStringLiteral("isScriptLoaded"));
    ask << QString::fromLatin1(kScriptName);
    QDBusReply<bool> loaded = bus_.call(ask, QDBus::Block, 1000);
    if (!loaded.isValid()) return;  // KWin is going away; its return loads the script
    if (loaded.value()) {
        // Loaded but not waiting (its call failed): a fetch starts its loop again.
        invokeFetch();
        return;
    }
    log_("Kestro: its KWin script was unloaded; loading it again");
    restoreEdges();
    connected_ = false;
    loaded_ = false;
    loadScript();
}

void KWinSession::kwinAppeared() {
    // KWin came (back): its scripts are gone with it.
    if (!serviceHeld_) return;
    log_("Kestro: KWin started again; loading the script anew");
    connected_ = false;
    loaded_ = false;
    loadScript();
    if (restartObserver_) restartObserver_();
}

bool KWinSession::fromKWin(const char* method) {
    if (!calledFromDBus()) return true;
    const QString sender = message().service();
    if (!sender.isEmpty() && sender == kwinOwner_) return true;
    // KWin's connection changes only when KWin restarts; a unique name is never given twice.
    kwinOwner_ = BusPeer::ownerOf(bus_, QString::fromLatin1(kKWinService));
    if (!sender.isEmpty() && sender == kwinOwner_) return true;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("Kestro's KWin bridge answers KWin alone"));
    constexpr size_t kNamedCallers = 64;
    if (std::find(refused_.begin(), refused_.end(), sender) == refused_.end() &&
        refused_.size() < kNamedCallers) {
        refused_.push_back(sender);
        const auto peer = BusPeer::of(bus_, sender);
        log_("Kestro: refused " + std::string(method) + " on its KWin bridge from " +
             (peer ? peer->describe() : sender.toStdString()) + ": only KWin may call it");
    }
    return false;
}

bool KWinSession::withinBound(const QString& snapshot, const char* method) {
    // Each UTF-16 unit is at least one byte of the UTF-8 the parser reads: a text longer than
    // the bound in units is longer in bytes too, and is refused before it is converted.
    if (static_cast<size_t>(snapshot.size()) <= DesktopMirror::kMaxReportSize) return true;
    log_("Kestro: refused " + std::string(method) +
         " from KWin's script: " + std::to_string(snapshot.size()) + " characters, more than the " +
         std::to_string(DesktopMirror::kMaxReportSize) + " a report may have; the last view stays");
    return false;
}

void KWinSession::takeSnapshot(const QString& snapshot) {
    if (holding_) {
        held_ = snapshot;
        return;
    }
    std::string why;
    auto parsed = DesktopMirror::parse(snapshot.toStdString(), &why);
    if (!parsed) {
        log_("Kestro: refused a report of KWin's script (" + why + "); the last view stays");
        return;
    }
    state_ = std::move(*parsed);
    if (stateObserver_) stateObserver_();
}

QString KWinSession::hello(const QString& snapshot) {
    if (!fromKWin("hello")) return {};
    if (!withinBound(snapshot, "hello")) return QStringLiteral("[]");
    connected_ = true;
    holding_ = false;
    held_.reset();
    takeSnapshot(snapshot);
    if (scriptObserver_) scriptObserver_();
    return drainCommands();
}

void KWinSession::update(const QString& snapshot) {
    if (!fromKWin("update") || !withinBound(snapshot, "update")) return;
    connected_ = true;
    takeSnapshot(snapshot);
}

QString KWinSession::takeCommands() {
    if (!fromKWin("takeCommands")) return {};
    return drainCommands();
}

QString KWinSession::drainCommands() {
    fetchAsked_ = false;
    retry_->stop();
    // The script waits again once it has these (hello, a fetch, the waiting call's answer).
    if (!waiting_) renewal_->start();
    if (beforeSend_) beforeSend_();
    std::string list = "[";
    for (size_t i = 0; i < outbox_.size(); ++i) {
        if (i) list += ',';
        list += outbox_[i];
    }
    list += ']';
    outbox_.clear();
    return QString::fromStdString(list);
}

bool KWinSession::moveStarted(const QString& snapshot, const QString& windowId) {
    if (!fromKWin("moveStarted") || !withinBound(snapshot, "moveStarted")) return false;
    takeSnapshot(snapshot);
    // The script gives where the press was (see startMove there); a press is on the window in
    // any case.
    if (const auto* w = state_.window(windowId.toStdString()); w && w->frame.width > 0) {
        const MirrorRect& f = w->frame;
        state_.cursorX = std::clamp<double>(state_.cursorX, f.x, f.x + f.width - 1);
        state_.cursorY = std::clamp<double>(state_.cursorY, f.y, f.y + f.height - 1);
    }
    if (moveObserver_) moveObserver_(MovePhase::started, state_.cursorX, state_.cursorY);
    const bool snaps = snapQuery_ && snapQuery_();
    edgesHeld_ = snaps;
    if (trace_)
        log_("Kestro: move of " + windowId.toStdString() + " starts at " +
             std::to_string(int(state_.cursorX)) + "," + std::to_string(int(state_.cursorY)) +
             (snaps ? ", Kestro snaps it" : ""));
    return snaps;
}

QString KWinSession::waitCommands() {
    if (!fromKWin("waitCommands")) return {};
    renewal_->stop();
    // A call still waiting is one the script gave up on: it asks again only after an answer.
    if (waiting_) bus_.send(waiting_->createReply(QStringLiteral("[]")));
    if (beforeSend_) beforeSend_();
    if (!outbox_.empty()) {
        waiting_.reset();
        return drainCommands();
    }
    setDelayedReply(true);
    waiting_ = message();
    keepAlive_->start();
    return {};
}

void KWinSession::answerWaiting(bool evenEmpty) {
    if (!waiting_) return;
    if (!evenEmpty && outbox_.empty()) return;
    auto call = std::move(*waiting_);
    waiting_.reset();
    keepAlive_->stop();
    bus_.send(call.createReply(drainCommands()));
}

void KWinSession::moveStepped(int x, int y) {
    if (!fromKWin("moveStepped")) return;
    state_.cursorX = x;
    state_.cursorY = y;
    if (moveObserver_) moveObserver_(MovePhase::stepped, x, y);
}

QString KWinSession::moveFinished(const QString& snapshot, int x, int y) {
    if (!fromKWin("moveFinished")) return {};
    edgesHeld_ = false;
    // An oversized report leaves the view as it was; the drag still ends.
    if (withinBound(snapshot, "moveFinished")) takeSnapshot(snapshot);
    if (trace_) log_("Kestro: move ends at " + std::to_string(x) + "," + std::to_string(y));
    state_.cursorX = x;
    state_.cursorY = y;
    if (moveObserver_) moveObserver_(MovePhase::finished, x, y);
    // The snap the release decided goes back in this answer.
    return drainCommands();
}

void KWinSession::pressed(const QString& name, bool done) {
    if (!fromKWin("pressed")) return;
    if (trace_) log_("Kestro: key " + name.toStdString() + (done ? ", carried out in KWin" : ""));
    if (!pressObserver_) return;
    // The handler acts on the main queue, after this call. When the script has set the frame
    // already, what it reports meanwhile is taken only once the press has been handled, so that
    // the handler sees the window as it was when the key came.
    holding_ = holding_ || done;
    pressObserver_(name.toStdString());
    QMetaObject::invokeMethod(
        this,
        [this] {
            holding_ = false;
            if (auto snapshot = std::exchange(held_, std::nullopt))
                takeSnapshot(*snapshot);
            else if (stateObserver_)
                stateObserver_();  // what the press changed in Kestro (a frame to restore)
        },
        Qt::QueuedConnection);
}

void KWinSession::queue(std::string commandJson) {
    outbox_.push_back(std::move(commandJson));
    scheduleSend();
}

void KWinSession::scheduleSend() {
    if (sendScheduled_) return;
    sendScheduled_ = true;
    // Everything a command writes in this turn leaves together.
    QTimer::singleShot(0, this, [this] {
        sendScheduled_ = false;
        if (beforeSend_) beforeSend_();
        if (outbox_.empty()) return;
        if (waiting_)
            answerWaiting(false);
        else if (!fetchAsked_)
            invokeFetch();
    });
}

void KWinSession::invokeFetch() {
    if (!loaded_) return;
    fetchAsked_ = true;
    retry_->start();
    auto invoke = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/kwin"),
        QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
    invoke << QString::fromLatin1(kFetchShortcut);
    bus_.send(invoke);
}

}  // namespace kestro
