// Stands in for the panel of a Plasma session as the tray's host: it takes a host's name on the
// session bus and registers it with kded's tray watcher, which in Plasma 6 reports items as
// unavailable while no host is there. It runs until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name =
        QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
    if (!bus.registerService(name)) {
        std::fprintf(stderr, "could not take %s\n", qPrintable(name));
        return 1;
    }
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                           QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
    const QDBusMessage reply = watcher.call(QStringLiteral("RegisterStatusNotifierHost"), name);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "the watcher refused the host: %s\n",
                     qPrintable(reply.errorMessage()));
        return 1;
    }
    return app.exec();
}
