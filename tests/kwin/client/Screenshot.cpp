// A picture of the whole KWin desktop, through KWin's ScreenShot2 D-Bus interface, saved as PNG.
// KWin answers only an executable that a desktop file names with
// X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2; the test rig writes that file.
//
// Usage: kestro_kwin_screenshot FILE.png   (exit status 0 when the picture was saved)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QVariantMap>

#include <poll.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestro_kwin_screenshot FILE.png\n");
        return 2;
    }
    int pipe[2];
    if (::pipe(pipe) != 0) return 1;
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
    call << QVariantMap{{QStringLiteral("include-cursor"), false}}
         << QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1]));
    // KWin writes the picture while the call is open, and may go on after its answer; the
    // answer says how many bytes to expect (the message keeps the pipe's end open: no EOF).
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10000);
    ::close(pipe[1]);
    QByteArray data;
    QVariantMap meta;
    qsizetype expected = -1;
    char buffer[65536];
    for (int waited = 0; waited < 10000; waited += 20) {
        pollfd readable{pipe[0], POLLIN, 0};
        if (::poll(&readable, 1, 20) > 0)
            if (const ssize_t n = ::read(pipe[0], buffer, sizeof buffer); n > 0)
                data.append(buffer, n);
        if (expected < 0 && pending.isFinished()) {
            QDBusReply<QVariantMap> reply(pending);
            if (!reply.isValid()) {
                std::fprintf(stderr, "kestro_kwin_screenshot: %s\n",
                             qPrintable(reply.error().message()));
                return 1;
            }
            meta = reply.value();
            expected = qsizetype(meta.value(QStringLiteral("stride")).toInt()) *
                       meta.value(QStringLiteral("height")).toInt();
        }
        if (expected >= 0 && data.size() >= expected) break;
    }
    ::close(pipe[0]);
    const int width = meta.value(QStringLiteral("width")).toInt();
    const int height = meta.value(QStringLiteral("height")).toInt();
    const int stride = meta.value(QStringLiteral("stride")).toInt();
    const auto format = static_cast<QImage::Format>(meta.value(QStringLiteral("format")).toInt());
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) {
        std::fprintf(stderr, "kestro_kwin_screenshot: %dx%d, %lld bytes\n", width, height,
                     static_cast<long long>(data.size()));
        return 1;
    }
    const QImage image(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                       format);
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
