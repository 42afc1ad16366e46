#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "platform/mirror/MirrorLink.h"

class QDBusServiceWatcher;

namespace kestro {

// Kestro's side of its GNOME Shell extension, which exports io.kestro.Shell on the session bus.
// The extension sends a fresh snapshot of windows, monitors and work areas whenever any of it
// changes, the user's window moves and the presses of the keys Kestro bound; Kestro mirrors the
// snapshot and sends the frames it decides on, all of one turn of the main loop in one call.
class GnomeSession : public QObject, public MirrorLink {
    Q_OBJECT

public:
    using Log = std::function<void(const std::string&)>;
    using MovePhase = kestro::MovePhase;

    static constexpr const char* kService = "io.kestro.Shell";
    static constexpr const char* kPath = "/io/kestro/Shell";
    static constexpr const char* kInterface = "io.kestro.Shell";

    GnomeSession(QDBusConnection bus, Log log);
    ~GnomeSession() override;

    // Reads the first snapshot. False (after a log line) when the extension does not answer; the
    // session connects by itself once it does.
    bool start();

    const DesktopMirror& state() const override { return state_; }
    bool connected() const override { return connected_; }
    void wake() override { scheduleSend(); }

    // A key bound through the Shell under `name`; false when the Shell or another program holds
    // it already, or when the extension is not there.
    bool bindKey(const std::string& name, const std::string& accelerator);
    void unbindKey(const std::string& name);
    // Whether Kestro snaps the user's drags; GNOME's own edge tiling stays out of them meanwhile.
    void setDragSnap(bool snaps);

    // Called after each new snapshot.
    void setStateObserver(std::function<void()> observer) { stateObserver_ = std::move(observer); }
    // The user's interactive moves of a window: the pointer in the Shell's coordinates.
    void setMoveObserver(std::function<void(MovePhase, double, double)> observer) {
        moveObserver_ = std::move(observer);
    }
    void setKeyObserver(std::function<void(const std::string&)> observer) {
        keyObserver_ = std::move(observer);
    }
    // Called when the extension appears on the bus (true) or goes away (false).
    void setAvailabilityObserver(std::function<void(bool)> observer) {
        availabilityObservers_.push_back(std::move(observer));
    }
    // Runs before queued commands leave, so that writes of this turn go with them.
    void setBeforeSend(std::function<void()> hook) { beforeSend_ = std::move(hook); }

private Q_SLOTS:
    void changed(const QString& snapshot);
    void keyPressed(const QString& name);
    void moveStarted(const QString& snapshot, const QString& windowId);
    void moveStepped(int x, int y);
    void moveFinished(const QString& snapshot, int x, int y);

private:
    QDBusMessage call(const char* method) const;
    bool takeSnapshot(const QString& snapshot);
    void appeared();
    void vanished();
    void queue(std::string commandJson) override;
    void scheduleSend();

    QDBusConnection bus_;
    Log log_;
    bool trace_ = false;
    DesktopMirror state_;
    bool connected_ = false;
    bool dragSnap_ = false;
    std::vector<std::string> outbox_;
    bool sendScheduled_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::function<void()> stateObserver_;
    std::function<void(MovePhase, double, double)> moveObserver_;
    std::function<void(const std::string&)> keyObserver_;
    std::vector<std::function<void(bool)>> availabilityObservers_;
    std::function<void()> beforeSend_;
};

}  // namespace kestro
