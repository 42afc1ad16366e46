#pragma once

#include <xcb/xcb.h>

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/X11DesktopEdges.h"

class QFileSystemWatcher;
class QProcess;
class QTimer;

namespace kestro {

class XConnection;
class X11EventPump;

// Follows whether the running window manager's own edge action (tiling, openbox's desktop warp)
// is on, from where the desktop keeps it: GSettings (read with the gsettings tool again whenever
// the user's settings database changes), xfconf over the session bus (with its change signal),
// openbox's configuration file and the number of desktops. A new window manager is looked at when
// it takes over. Nothing is read on the drag path.
class X11DesktopEdgeWatcher : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const std::string&)>;

    X11DesktopEdgeWatcher(XConnection& x, X11EventPump& events, Log diagnostic);
    ~X11DesktopEdgeWatcher() override;

    // Whether drags against the screen's edges are left to the desktop now.
    bool desktopOwnsDrags() const { return owns_; }
    // The window manager whose edge action drags are left to, when they are.
    std::optional<std::string> owner() const;

public slots:
    // xfconf's notices of a changed or removed property, over the session bus.
    void onXfconfNotice(const QDBusMessage& notice);

private:
    void onEvent(const xcb_generic_event_t& event);
    void identify();
    void read();
    void readGsettings();
    void readXfconf();
    void readOpenbox();
    void readOpenboxFile(const std::string& path);
    void watch(const QString& path);
    void decide();

    XConnection& x_;
    Log diagnostic_;
    // Openbox sets both again when it reads its configuration again (openbox --reconfigure).
    xcb_atom_t obConfigFile_ = XCB_NONE;
    xcb_atom_t obTheme_ = XCB_NONE;
    std::string windowManager_;
    std::optional<X11DesktopEdges::Setting> setting_;
    X11DesktopEdges::Reading reading_;
    bool owns_ = false;
    bool xfconfConnected_ = false;
    std::unique_ptr<QProcess> gsettings_;
    bool openboxReading_ = false;
    bool openboxAgain_ = false;  // asked for while a read went on: once more after it
    int openboxReads_ = 0;
    std::unique_ptr<QFileSystemWatcher> files_;
    // Changes come in bursts (a settings database is replaced, a file saved twice): read once.
    std::unique_ptr<QTimer> settle_;
};

}  // namespace kestro
