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

class QTimer;
class QDBusServiceWatcher;

namespace kestro {

// Kestro's side of the script it runs inside KWin. It exports the object the script calls
// (`update` with a fresh snapshot, the commands it fetches, interactive moves), loads the script
// over D-Bus at start, loads it again when KWin comes back, and unloads it at the end. Commands
// for the script wait in a queue. The script keeps one call waiting for them, answered as soon
// as there are some; when it has none waiting (it was just loaded, or its call timed out), one
// keyless shortcut invoked over kglobalaccel makes it fetch them.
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
    // (after a log line) when the script could not be loaded or did not answer in time.
    bool start(std::chrono::milliseconds wait);
    // Unloads the script and gives the bus name up (at quit, or for a new instance).
    void stop();
    bool connected() const override { return connected_; }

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
    bool loadScript();
    void unloadScript();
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
