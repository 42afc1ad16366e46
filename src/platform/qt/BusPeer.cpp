/*
 * Finds out who is behind a bus name by asking the bus daemon for the process id or the unique
 * name, and /proc for the executable. The daemon is asked with blocking calls, and an answer holds
 * only for the moment of asking.
 */
#include "platform/qt/BusPeer.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <filesystem>
#include <system_error>

namespace kestro {

std::optional<BusPeer> BusPeer::of(const QDBusConnection& bus, const QString& connection) {
    const QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon || connection.isEmpty()) return std::nullopt;
    const QDBusReply<uint> pid = daemon->servicePid(connection);
    if (!pid.isValid() || pid.value() == 0) return std::nullopt;
    BusPeer peer;
    peer.pid = pid.value();
    std::error_code error;
    const auto exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(peer.pid) + "/exe", error);
    // A failed link read still gives a peer, with the pid alone.
    if (!error) peer.executable = exe.string();
    return peer;
}

QString BusPeer::ownerOf(const QDBusConnection& bus, const QString& name) {
    const QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon) return {};
    const QDBusReply<QString> owner = daemon->serviceOwner(name);
    return owner.isValid() ? owner.value() : QString();
}

bool BusPeer::owns(const QDBusConnection& bus, const QString& sender, const QString& name) {
    // An empty sender would otherwise equal the empty string ownerOf gives for a name nobody owns.
    if (sender.isEmpty() || !sender.startsWith(QLatin1Char(':'))) return false;
    return ownerOf(bus, name) == sender;
}

std::string BusPeer::describe() const {
    std::string text = "process " + std::to_string(pid);
    if (!executable.empty()) text += " (" + executable + ")";
    return text;
}

}  // namespace kestro
