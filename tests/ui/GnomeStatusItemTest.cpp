// Kestro's menu for GNOME Shell's top bar, driven over a session bus of the test's own the way
// the extension drives it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

#include "UiApp.h"
#include "layout/WindowAction.h"
#include "platform/Menu.h"
#include "platform/gnome/GnomeStatusItem.h"
#include "shell/MenuIcon.h"

namespace kestro {
namespace {

// A dbus-daemon of the test's own, and two connections to it: Kestro's and the Shell's.
class GnomeStatusItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        uiApp();
        ASSERT_TRUE(dir.isValid());
        const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address});
        ASSERT_TRUE(daemon.waitForStarted())
            << "dbus-daemon: " << daemon.errorString().toStdString();
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(dir.filePath(QStringLiteral("bus"))) && clock.elapsed() < 5000)
            daemon.waitForReadyRead(20);
        kestroBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("kestro")));
        shellBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("shell")));
        ASSERT_TRUE(kestroBus->isConnected());
        ASSERT_TRUE(shellBus->isConnected());
        // The menu answers GNOME Shell's connection, the one that owns its name.
        ASSERT_TRUE(shellBus->registerService(QStringLiteral("org.gnome.Shell")));
    }

    void TearDown() override {
        item.reset();
        kestroBus.reset();
        shellBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kestro"));
        QDBusConnection::disconnectFromBus(QStringLiteral("shell"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
        daemon.terminate();
        daemon.waitForFinished();
    }

    // A method of /Menu called from the Shell's side; the loop runs meanwhile, so Kestro's side
    // answers.
    QDBusMessage call(const QString& method, const QVariantList& args = {},
                      QDBusConnection* from = nullptr) {
        auto message =
            QDBusMessage::createMethodCall(kestroBus->baseService(), QStringLiteral("/Menu"),
                                           QStringLiteral("io.kestro.Menu"), method);
        message.setArguments(args);
        return (from ? from : shellBus.get())->call(message, QDBus::BlockWithGui, 5000);
    }
    QJsonObject rows() {
        const auto reply = call(QStringLiteral("Rows"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QProcess daemon;
    std::unique_ptr<QDBusConnection> kestroBus;
    std::unique_ptr<QDBusConnection> shellBus;
    std::unique_ptr<GnomeStatusItem> item;
};

MenuItem command(const std::string& title, LayoutAction layout, std::vector<std::string>* log) {
    MenuItem row;
    row.title = title;
    row.shortcutText = "Ctrl+Alt+" + title;
    const auto action = WindowAction::layout(layout);
    row.representedObject = action.id();
    row.image = MenuIcon::image(action);
    row.action = [log, title](const MenuItem&) { log->push_back(title); };
    return row;
}

TEST_F(GnomeStatusItemTest, TheShellReadsTheRowsWithTheirPictures) {
    std::vector<std::string> chosen;
    auto menu = std::make_shared<Menu>();
    int opened = 0;
    menu->setDelegate([&] {
        ++opened;
        // The app rebuilds its rows before each opening, mostly to the same ones.
        menu->removeAllItems();
        menu->addItem(command("Left", LayoutAction::leftHalf, &chosen));
        menu->addItem(MenuItem::separatorItem());
        menu->addItem(command("Right", LayoutAction::rightHalf, &chosen));
    });
    menu->menuWillOpen();
    item = std::make_unique<GnomeStatusItem>(*kestroBus);
    ASSERT_TRUE(item->exported());
    item->setMenu(menu);

    const QJsonObject first = rows();
    const QJsonArray list = first[QStringLiteral("rows")].toArray();
    ASSERT_EQ(list.size(), 3);
    const QJsonObject left = list[0].toObject();
    EXPECT_EQ(left[QStringLiteral("title")].toString(), QStringLiteral("Left"));
    EXPECT_EQ(left[QStringLiteral("shortcut")].toString(), QStringLiteral("Ctrl+Alt+Left"));
    EXPECT_TRUE(list[1].toObject()[QStringLiteral("separator")].toBool());
    // The picture is a PNG at twice its size in points, white where it is drawn: the Shell
    // gives it the colour of the text beside it.
    const QJsonObject icon = left[QStringLiteral("icon")].toObject();
    EXPECT_TRUE(icon[QStringLiteral("template")].toBool());
    const QImage png = QImage::fromData(
        QByteArray::fromBase64(icon[QStringLiteral("png")].toString().toLatin1()), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.width(), 2 * icon[QStringLiteral("width")].toInt());
    EXPECT_EQ(png.height(), 2 * icon[QStringLiteral("height")].toInt());
    int opaque = 0;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const QColor c = png.pixelColor(x, y);
            if (c.alpha() < 255) continue;
            ++opaque;
            EXPECT_EQ(c.rgb(), QColor(Qt::white).rgb());
        }
    EXPECT_GT(opaque, 20);

    // Opening asks the app for fresh rows; the same rows keep their serial, so an open menu is
    // not drawn again.
    const qulonglong serial = first[QStringLiteral("serial")].toInteger();
    const auto reply = call(QStringLiteral("AboutToShow"));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(reply.arguments().value(0).toULongLong(), serial);
    EXPECT_EQ(rows()[QStringLiteral("serial")].toInteger(), static_cast<qint64>(serial));
}

TEST_F(GnomeStatusItemTest, ARowIsChosenByIdOnlyWhileItIsShown) {
    std::vector<std::string> chosen;
    auto menu = std::make_shared<Menu>();
    menu->addItem(command("Left", LayoutAction::leftHalf, &chosen));
    MenuItem off = command("Off", LayoutAction::maximize, &chosen);
    off.enabled = false;
    menu->addItem(off);
    item = std::make_unique<GnomeStatusItem>(*kestroBus);
    item->setMenu(menu);

    int changes = 0;
    QObject::connect(item.get(), &GnomeStatusItem::Changed, [&] { ++changes; });
    const QJsonArray list = rows()[QStringLiteral("rows")].toArray();
    const QString leftId = list[0].toObject()[QStringLiteral("id")].toString();
    const QString offId = list[1].toObject()[QStringLiteral("id")].toString();

    EXPECT_TRUE(call(QStringLiteral("Activate"), {leftId}).arguments().value(0).toBool());
    settle();
    EXPECT_EQ(chosen, std::vector<std::string>{"Left"});

    EXPECT_FALSE(call(QStringLiteral("Activate"), {offId}).arguments().value(0).toBool());
    EXPECT_FALSE(call(QStringLiteral("Activate"), {QStringLiteral("nonsense")})
                     .arguments()
                     .value(0)
                     .toBool());

    // The rows change (the language, a new shortcut): the old ids name nothing any more, even
    // before the change has been published.
    menu->removeAllItems();
    menu->addItem(command("Right", LayoutAction::rightHalf, &chosen));
    EXPECT_FALSE(call(QStringLiteral("Activate"), {leftId}).arguments().value(0).toBool());
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(chosen, std::vector<std::string>{"Left"});
    const QString rightId =
        rows()[QStringLiteral("rows")].toArray()[0].toObject()[QStringLiteral("id")].toString();
    EXPECT_NE(rightId, leftId);
    EXPECT_TRUE(call(QStringLiteral("Activate"), {rightId}).arguments().value(0).toBool());
    settle();
    EXPECT_EQ(chosen, (std::vector<std::string>{"Left", "Right"}));
}

// Any other program on the bus, even one holding Kestro's own name, is refused every call:
// it reads no rows and chooses none (a row "Quit" or "Ignore ..." would act as the user's click).
TEST_F(GnomeStatusItemTest, OnlyGnomeShellIsAnswered) {
    std::vector<std::string> chosen;
    auto menu = std::make_shared<Menu>();
    menu->addItem(command("Left", LayoutAction::leftHalf, &chosen));
    item = std::make_unique<GnomeStatusItem>(*kestroBus);
    item->setMenu(menu);
    const QString leftId =
        rows()[QStringLiteral("rows")].toArray()[0].toObject()[QStringLiteral("id")].toString();

    QDBusConnection stranger = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus")),
        QStringLiteral("stranger"));
    ASSERT_TRUE(stranger.isConnected());
    ASSERT_TRUE(stranger.registerService(QStringLiteral("io.kestro.Kestro")));
    for (const auto& [method, args] :
         std::vector<std::pair<QString, QVariantList>>{{QStringLiteral("Rows"), {}},
                                                       {QStringLiteral("AboutToShow"), {}},
                                                       {QStringLiteral("Activate"), {leftId}}}) {
        const auto reply = call(method, args, &stranger);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << method.toStdString();
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"))
            << method.toStdString();
    }
    settle();
    EXPECT_TRUE(chosen.empty());
    // The Shell is still answered.
    EXPECT_TRUE(call(QStringLiteral("Activate"), {leftId}).arguments().value(0).toBool());
    settle();
    EXPECT_EQ(chosen, std::vector<std::string>{"Left"});
}

}  // namespace
}  // namespace kestro
