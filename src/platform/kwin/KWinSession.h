#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mirror/MirrorLink.h"
#include "platform/qt/BusPeer.h"

class QTimer;
class QDBusServiceWatcher;

namespace kestro {

// Kestro's side of the script it runs inside KWin. It exports the object the script calls
// (`update` with a fresh snapshot, the commands it fetches, interactive moves), loads the script
// over D-Bus at start, loads it again when KWin comes back, and unloads it at the end. Commands
// for the script wait in a queue. The script keeps one call waiting for them, answered as soon
// as there are some; when it has none waiting (it was just loaded, or its call timed out), one
// keyless shortcut invoked over kglobalaccel makes it fetch them.
//
// The bridge carries what KWin alone may know and do (every window's title, frames set), so it
// answers only the connection that owns org.kde.KWin, as the bus daemon says; any other caller
// gets AccessDenied and changes nothing. Reports larger than DesktopMirror::kMaxReportSize, or
// not snapshots at all, are refused with a log line and the last good view stays.
class KWinSession : public QObject, public MirrorLink, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.kestro.KWinBridge")

public:
    using Log = std::function<void(const std::string&)>;
    using MovePhase = kestro::MovePhase;

    static constexpr const char* kServiceName = "io.kestro.Kestro";
    static constexpr const char* kObjectPath = "/KWin";
    static constexpr const char* kScriptName = "kestro";

    KWinSession(QDBusConnection bus, std::string scriptPath, Log log);
    ~KWinSession() override;

    // Takes the bus name, loads the script and waits up to `wait` for its first snapshot. False
    // (after a log line) when the script could not be loaded or did not answer in time. When
    // another program holds the name, Kestro takes it, and loads the script, as soon as it is
    // free.
    bool start(std::chrono::milliseconds wait);
    // Unloads the script and gives the bus name up (at quit, or for a new instance).
    void stop();
    bool connected() const override { return connected_; }
    // The program holding Kestro's bus name while Kestro waits for it; none otherwise.
    const std::optional<BusPeer>& nameHolder() const { return nameHolder_; }

    const DesktopMirror& state() const override { return state_; }
    // A command for the script, sent with the others queued in this turn of the main loop.
    void queue(std::string commandJson) override;
    // Something will be queued by the hook below before this turn ends.
    void wake() override { scheduleSend(); }

    // Called after each new snapshot.
    void setStateObserver(std::function<void()> observer) { stateObserver_ = std::move(observer); }
    // Interactive moves of a window by the user: the pointer in KWin's coordinates.
    void setMoveObserver(std::function<void(MovePhase, double, double)> observer) {
        moveObserver_ = std::move(observer);
    }
    // Whether Kestro snaps the drag that starts now; KWin's own edge tiling waits meanwhile.
    void setSnapQuery(std::function<bool()> query) { snapQuery_ = std::move(query); }
    // Called when KWin came back after it went away (its shortcut service went with it).
    void setRestartObserver(std::function<void()> observer) {
        restartObserver_ = std::move(observer);
    }
    // A key of Kestro's was pressed in KWin; `done` when the script already set the frame that
    // was prepared for it. The reports that follow such a press wait until the press has been
    // handled, so that Kestro sees the window as it was when the key came.
    void setPressObserver(std::function<void(const std::string&)> observer) {
        pressObserver_ = std::move(observer);
    }
    // Called when a freshly loaded script has reported in.
    void setScriptObserver(std::function<void()> observer) {
        scriptObserver_ = std::move(observer);
    }
    // Runs before queued commands leave, so that writes of this turn go with them.
    void setBeforeSend(std::function<void()> hook) { beforeSend_ = std::move(hook); }

    QDBusConnection& bus() { return bus_; }

public Q_SLOTS:
    // Called by the script.
    QString hello(const QString& snapshot);
    void update(const QString& snapshot);
    QString takeCommands();
    // Answered when there are commands (or after a while with none, so that it never times out).
    QString waitCommands();
    bool moveStarted(const QString& snapshot, const QString& windowId);
    void moveStepped(int x, int y);
    QString moveFinished(const QString& snapshot, int x, int y);
    void pressed(const QString& name, bool done);

private:
    // Whether the call being served comes from KWin; otherwise it is refused (AccessDenied) and
    // logged once per caller.
    bool fromKWin(const char* method);
    // A report's text, when it is within the size Kestro reads; else a log line.
    bool withinBound(const QString& snapshot, const char* method);
    // Kestro's bus name is free again: takes it and carries on.
    void nameFreed();
    bool claimName();
    bool loadScript();
    void unloadScript();
    // Puts KWin's edge actions back after the script went during a drag that held them off.
    void restoreEdges();
    // The queued commands as the script takes them, and the queue emptied.
    QString drainCommands();
    void takeSnapshot(const QString& snapshot);
    void scheduleSend();
    void invokeFetch();
    void kwinAppeared();
    // The script did not renew its waiting call: loads it again if it was unloaded.
    void checkScript();
    void answerWaiting(bool evenEmpty);

    QDBusConnection bus_;
    std::string scriptPath_;
    Log log_;
    bool trace_ = false;
    DesktopMirror state_;
    bool connected_ = false;
    bool serviceHeld_ = false;
    bool loaded_ = false;
    std::vector<std::string> outbox_;
    bool sendScheduled_ = false;
    bool fetchAsked_ = false;
    QTimer* retry_ = nullptr;
    QTimer* keepAlive_ = nullptr;
    QTimer* renewal_ = nullptr;
    std::optional<QDBusMessage> waiting_;
    QDBusServiceWatcher* kwinWatcher_ = nullptr;
    QDBusServiceWatcher* nameWatcher_ = nullptr;
    std::optional<BusPeer> nameHolder_;
    std::chrono::milliseconds startWait_{0};
    // KWin's connection as last looked up, and the callers already named in the log.
    QString kwinOwner_;
    std::vector<QString> refused_;
    // A drag Kestro snaps holds KWin's own edge actions off until it ends.
    bool edgesHeld_ = false;
    std::function<void()> stateObserver_;
    std::function<void(MovePhase, double, double)> moveObserver_;
    std::function<bool()> snapQuery_;
    std::function<void()> beforeSend_;
    std::function<void()> restartObserver_;
    std::function<void(const std::string&)> pressObserver_;
    std::function<void()> scriptObserver_;
    // Reports held back while a press the script already carried out is being handled.
    bool holding_ = false;
    std::optional<QString> held_;
};

}  // namespace kestro
