#pragma once

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace kestro {

// Who is at the other end of a bus connection, from the bus daemon's own record of the
// connection (its process id) and the kernel's (that process's executable), never from a name
// the peer claims. Surfaces that carry Kestro's powers serve a caller only when this says it is
// the one peer they are for.
struct BusPeer {
    uint32_t pid = 0;
    std::string executable;  // empty when the process is gone or not readable

    // The peer behind `connection`, a unique name (":1.42") or a well-known name (then its
    // current owner). Nothing when the bus does not know it.
    static std::optional<BusPeer> of(const QDBusConnection& bus, const QString& connection);
    // The unique name that owns `name` now, empty when nobody does.
    static QString ownerOf(const QDBusConnection& bus, const QString& name);
    // Whether `sender` (a message's unique sender) is the current owner of `name`.
    static bool owns(const QDBusConnection& bus, const QString& sender, const QString& name);

    // "process 1234 (/usr/bin/program)", for log lines and messages to the user.
    std::string describe() const;
};

}  // namespace kestro
