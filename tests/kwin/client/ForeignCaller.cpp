// A program of the same user that is not Kestro, for the KWin world: it queues for Kestro's bus
// name (and owns it once Kestro is gone), calls every method of Kestro's KWin bridge as KWin's
// script would, and says on standard error what each call got back and every call it receives
// itself at /KWin:
//   kestro_foreign_caller <window id>      the bridge's methods, then stays to listen
//   kestro_foreign_caller --huge <MB>      one update of that many megabytes, timed
//   kestro_foreign_caller --hold           only holds the name (or queues for it) and listens
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr const char* kName = "io.kestro.Kestro";
constexpr const char* kPath = "/KWin";
constexpr const char* kInterface = "io.kestro.KWinBridge";

void say(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

// Whatever reaches this program at /KWin: were it KWin's script calling, titles would be in it.
class Listener : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        say(QStringLiteral("called ") + message.member());
        bus.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no")));
        return true;
    }
};

QDBusMessage call(QDBusConnection& bus, const char* method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kName), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QString::fromLatin1(method));
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 20000);
}

void report(const char* method, const QDBusMessage& reply) {
    say(QStringLiteral("reply %1 %2")
            .arg(QString::fromLatin1(method), reply.type() == QDBusMessage::ErrorMessage
                                                  ? reply.errorName()
                                                  : QStringLiteral("answered")));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 1;
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--huge")) {
        const int megabytes = args[2].toInt();
        QElapsedTimer clock;
        clock.start();
        const auto reply =
            call(bus, "update", {QString(megabytes * 1000 * 1000, QLatin1Char('x'))});
        report("update", reply);
        say(QStringLiteral("took %1 ms").arg(clock.elapsed()));
        return 0;
    }
    const QString id = args.size() > 1 ? args[1] : QString();
    Listener listener;
    bus.registerVirtualObject(QString::fromLatin1(kPath), &listener);
    const auto queued = bus.interface()->registerService(
        QString::fromLatin1(kName), QDBusConnectionInterface::QueueService,
        QDBusConnectionInterface::AllowReplacement);
    say(QStringLiteral("name %1").arg(queued.value() == QDBusConnectionInterface::ServiceRegistered
                                          ? QStringLiteral("owned")
                                          : QStringLiteral("queued")));
    if (id == QLatin1String("--hold")) return app.exec();
    // A view of the desktop in which the window is somewhere else, then its key.
    const QString forged =
        QStringLiteral(R"({"outputs": [{"name": "o", "geometry": [0, 0, 1440, 900], )"
                       R"("area": [0, 0, 1440, 900]}], "windows": [{"id": "%1", "frame": )"
                       R"([900, 600, 100, 100], "kind": "normal"}], "active": "%1", )"
                       R"("cursor": [0, 0], "version": 1})")
            .arg(id);
    report("hello", call(bus, "hello", {QStringLiteral("not json")}));
    report("update", call(bus, "update", {forged}));
    report("moveStarted", call(bus, "moveStarted", {forged, id}));
    report("moveStepped", call(bus, "moveStepped", {0, 0}));
    report("moveFinished", call(bus, "moveFinished", {forged, 0, 0}));
    report("pressed", call(bus, "pressed", {QStringLiteral("kestro-left-half"), false}));
    report("takeCommands", call(bus, "takeCommands", {}));
    report("waitCommands", call(bus, "waitCommands", {}));
    say(QStringLiteral("done"));
    return app.exec();
}
