#pragma once

#include <QDBusConnection>

namespace kestro {

// libdbus stops reading a connection once the messages it has read and not yet freed pass a
// total size (63 MB by default), and reads again when one is freed. Qt reads the session bus in
// a thread of its own but frees messages on the main thread, where switching reading back on
// does not take: after one message that large (anyone on the bus may send one), the connection
// is never read again and Kestro is cut off from the desktop. Raised past anything the bus
// carries, that stop never comes; the bus daemon's own limits still bound what is queued for
// Kestro, and Kestro refuses what it does not want as soon as it sees it.
void liftBusReceiveLimit(const QDBusConnection& bus);

}  // namespace kestro
