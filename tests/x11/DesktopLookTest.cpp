// Kestro on desktops that are light or dark: the tray menu and the settings window take the
// desktop's look, and the tray icon that a StatusNotifierItem host draws reads on its panel.

#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "KestroWindows.h"
#include "TrayDesktopTest.h"

namespace kestro::x11test {

// A StatusNotifierWatcher as a panel's host runs it: items register with it, and it says that a
// host is there to show them.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // The service and path of the first item that registered.
    QString service, path;

public slots:
    void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message) {
        // An item names its path (then it is the sender's) or its service (at the usual path).
        if (item.startsWith(QLatin1Char('/'))) {
            service = message.service();
            path = item;
        } else {
            service = item;
            path = QStringLiteral("/StatusNotifierItem");
        }
        items_ << service + path;
        emit StatusNotifierItemRegistered(service + path);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

namespace {

namespace fs = std::filesystem;

double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the screen shows in `area`.
QImage screenshot(X11Rig& rig, const Frame& area) {
    xcb_connection_t* c = rig.connection();
    auto* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rig.root(), static_cast<int16_t>(area.x),
                      static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                      static_cast<uint16_t>(area.height), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image(xcb_get_image_data(reply), area.width, area.height, area.width * 4,
                 QImage::Format_RGB32);
    QImage copy = image.copy();
    std::free(reply);
    return copy;
}

// The share of an image's pixels that are dark (luminance below 0.2).
double darkShare(const QImage& image) {
    long dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += luminance(image.pixelColor(x, y)) < 0.2;
    return double(dark) / std::max(1, image.width() * image.height());
}

void saveScreenshot(const QImage& image, const std::string& name) {
    QDir().mkpath(QStringLiteral(KESTRO_SCREENSHOT_DIR));
    EXPECT_TRUE(image.save(QString::fromStdString(std::string(KESTRO_SCREENSHOT_DIR) + "/" + name)))
        << name;
}

// A desktop's settings daemon, as far as the theme goes: it owns the XSETTINGS selection and
// publishes the GTK theme's name, as xfsettingsd, mate-settings-daemon and their like do.
class SettingsDaemon {
public:
    SettingsDaemon(X11Rig& rig, const std::string& themeName) {
        xcb_connection_t* c = rig.connection();
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, rig.root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::string blob(1, '\0');
        blob += std::string(3, '\0');
        auto card32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) blob += char(v >> (8 * i));
        };
        auto padded = [&](const std::string& s) {
            blob += s;
            blob += std::string((4 - s.size() % 4) % 4, '\0');
        };
        card32(1);  // serial
        card32(1);  // one setting
        const std::string name = "Net/ThemeName";
        blob += char(1);  // a string
        blob += '\0';
        blob += char(name.size());
        blob += char(0);
        padded(name);
        card32(0);
        card32(static_cast<uint32_t>(themeName.size()));
        padded(themeName);
        const xcb_atom_t settings = rig.atom("_XSETTINGS_SETTINGS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, settings, settings, 8,
                            static_cast<uint32_t>(blob.size()), blob.data());
        xcb_set_selection_owner(c, window_, rig.atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
        rig.sync();
    }

private:
    xcb_window_t window_ = XCB_NONE;
};

struct Look {
    bool dark;
    const char* theme;
};

class DesktopLookTest : public TrayDesktopTest, public ::testing::WithParamInterface<Look> {};

// The tray menu and the settings window, opened from it, in the desktop's look: mostly dark on a
// dark desktop, mostly light on a light one. The window comes up titled "Kestro Settings" and
// with the keyboard.
TEST_P(DesktopLookTest, MenuAndSettingsWindowTakeTheDesktopsLook) {
    const Look look = GetParam();
    setenv("KESTRO_TRACE", "1", 1);
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    SettingsDaemon daemon(rig, look.theme);
    panel_ = std::make_unique<TrayPanel>(rig);
    ASSERT_TRUE(panel_->start(kPanelHeight)) << panel_->error();
    ASSERT_TRUE(rig.startKestro()) << rig.error();
    unsetenv("KESTRO_TRACE");
    EXPECT_TRUE(rig.waitForKestroLog(std::string("the desktop's theme is ") +
                                     (look.dark ? "dark" : "light")))
        << rig.kestroLog();
    const std::string suffix = look.dark ? "-dark.png" : "-light.png";

    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_TRUE(rig.waitForKestroLog("Kestro: menu shown"));
    auto menu = panel_->openMenu();
    ASSERT_TRUE(menu);
    // Painted once shown: read it when two looks agree.
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        const QImage before = screenshot(rig, *menu);
        shot = screenshot(rig, *menu);
        return !shot.isNull() && shot == before && darkShare(shot) != 0.5;
    }));
    saveScreenshot(shot, "tray-menu-openbox" + suffix);
    if (look.dark)
        EXPECT_GT(darkShare(shot), 0.7) << "the menu is not dark";
    else
        EXPECT_LT(darkShare(shot), 0.3) << "the menu is not light";

    // Counting up from Quit: About, Help, then Settings.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(panel_->key("Up"));
    ASSERT_TRUE(panel_->key("Return"));
    xcb_window_t window = XCB_NONE;
    ASSERT_TRUE(waitUntil(
        [&] { return (window = kestroWindowTitled(rig, "Kestro Settings")) != XCB_NONE; }, 10s))
        << "no window titled Kestro Settings";
    EXPECT_TRUE(waitUntil([&] { return rig.activeWindow() == window; }))
        << "the settings window opened without the keyboard";
    std::optional<Frame> frame;
    ASSERT_TRUE(waitUntil([&] { return (frame = rig.clientFrame(window)).has_value(); }));
    ASSERT_TRUE(waitUntil([&] {
        shot = screenshot(rig, *frame);
        return !shot.isNull() && tracedControl(rig, "switch.dragSnap").second.has_value();
    }));
    // Drawn by now: the page said where its controls are.
    shot = screenshot(rig, *frame);
    saveScreenshot(shot, "settings-window-openbox" + suffix);
    if (look.dark)
        EXPECT_GT(darkShare(shot), 0.7) << "the settings window is not dark";
    else
        EXPECT_LT(darkShare(shot), 0.3) << "the settings window is not light";
}

INSTANTIATE_TEST_SUITE_P(Looks, DesktopLookTest,
                         ::testing::Values(Look{false, "Adwaita"}, Look{true, "Adwaita-dark"}),
                         [](const auto& test) { return test.param.dark ? "dark" : "light"; });

// The window managers a user meets: openbox, xfwm4 and MATE's marco (when installed), which keeps
// new windows from taking the focus unless the user's last input asked for them.
enum class Manager { openbox, xfwm4, marco };

class SettingsFocusTest : public RigTest, public ::testing::WithParamInterface<Manager> {
protected:
    void TearDown() override {
        marco_.terminate();
        RigTest::TearDown();
    }
    ChildProcess marco_;
};

// Asked for while the user types into another application, without any input of Kestro's own
// (the menu a panel draws over D-Bus, a command): the settings window still opens in front,
// with the keyboard, titled "Kestro Settings".
TEST_P(SettingsFocusTest, TheSettingsWindowOpensWithTheKeyboard) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    if (GetParam() == Manager::marco) {
        if (std::system("command -v marco >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "marco is not installed";
        ChildProcess::Options o;
        o.argv = {"marco", "--no-composite"};
        auto env = rig.kestroEnvironment();
        // Its settings from their defaults, none of the user's.
        env.push_back("GSETTINGS_BACKEND=memory");
        o.environment = env;
        o.stderrPath = rig.directory() / "marco.err";
        marco_ = ChildProcess(std::move(o));
        ASSERT_TRUE(waitUntil(
            [&] { return !rig.cardinals(rig.root(), "_NET_SUPPORTING_WM_CHECK").empty(); }, 15s))
            << readFile(rig.directory() / "marco.err");
    } else {
        ASSERT_TRUE(rig.startWindowManager(
            GetParam() == Manager::openbox ? WindowManagerKind::openbox : WindowManagerKind::xfwm4))
            << rig.error();
    }
    // marco keeps some of Kestro's keys for itself: shortcuts are not what is tried here, and
    // the offer of free keys that a first start makes is taken as already answered.
    ASSERT_TRUE(rig.startKestro(R"({"shortcutAlternativesOffered": true})", false)) << rig.error();
    ASSERT_TRUE(rig.waitForKestroLog("Kestro: ready", 10s)) << rig.kestroLog();

    // A GTK window the user works in: a click and some typing make it the latest input.
    const xcb_window_t typing = rig.startClient({"gtk3-demo"}, "gtk3-demo");
    ASSERT_NE(typing, XCB_NONE) << rig.error();
    const auto frame = rig.visibleFrame(typing);
    ASSERT_TRUE(frame);
    TrayPanel input(rig);
    ASSERT_TRUE(input.click(frame->x + frame->width / 2, frame->y + frame->height / 2));
    ASSERT_TRUE(input.key("h"));
    ASSERT_TRUE(waitUntil([&] { return rig.activeWindow() == typing; }));

    ChildProcess ask = rig.spawnKestro("settings", {"--settings"});
    ASSERT_TRUE(ask.waitForExit(15s));
    xcb_window_t window = XCB_NONE;
    ASSERT_TRUE(waitUntil(
        [&] { return (window = kestroWindowTitled(rig, "Kestro Settings")) != XCB_NONE; }, 10s))
        << "no window titled Kestro Settings";
    EXPECT_TRUE(waitUntil([&] { return rig.activeWindow() == window; }))
        << "the settings window opened behind the window the user typed in";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, SettingsFocusTest,
                         ::testing::Values(Manager::openbox, Manager::xfwm4, Manager::marco),
                         [](const auto& test) {
                             switch (test.param) {
                                 case Manager::openbox:
                                     return "openbox";
                                 case Manager::xfwm4:
                                     return "xfwm4";
                                 case Manager::marco:
                                     break;
                             }
                             return "marco";
                         });

// Where the panel's host takes items over D-Bus (XFCE, MATE, LXQt), the icon it shows is the
// picture the item offers, or the icon theme's icon it names: both must read on the panel. The
// host here is a watcher on a session bus of the test's own.
class StatusNotifierTest : public RigTest, public ::testing::WithParamInterface<Look> {
protected:
    void TearDown() override {
        if (kestro_.started()) kestro_.terminate();
        bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kestro-sni-test"));
        app_.reset();
        busProcess_.terminate();
        RigTest::TearDown();
    }

    // Property `name` of the item.
    QVariant property(const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            watcher_.service, watcher_.path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = bus_->call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }

    int argc_ = 1;
    char name_[16] = "kestro_x11";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    ChildProcess busProcess_;
    std::unique_ptr<QDBusConnection> bus_;
    Watcher watcher_;
    ChildProcess kestro_;
};

TEST_P(StatusNotifierTest, TheItemRegistersAndOffersAnIconThatReadsOnThePanel) {
    const Look look = GetParam();
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    SettingsDaemon daemon(rig, look.theme);

    const fs::path socket = rig.directory() / "sni-bus";
    ChildProcess::Options o;
    o.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
              "--address=unix:path=" + socket.string()};
    o.stderrPath = rig.directory() / "sni-bus.err";
    busProcess_ = ChildProcess(std::move(o));
    ASSERT_TRUE(busProcess_.started()) << busProcess_.startError();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(socket); })) << busProcess_.readStderr();
    const QString address = QStringLiteral("unix:path=") + QString::fromStdString(socket.string());

    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("kestro-sni-test")));
    ASSERT_TRUE(bus_->isConnected()) << bus_->lastError().message().toStdString();
    ASSERT_TRUE(bus_->registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher_,
                                     QDBusConnection::ExportAllSlots |
                                         QDBusConnection::ExportAllSignals |
                                         QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus_->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    // On the dark desktop the icon theme has Kestro's symbolic icon, installed as a package
    // installs it; on the light one it has not.
    const fs::path home = rig.directory() / "kestro-home";
    const fs::path themed = home / ".local/share/icons/hicolor/scalable/apps";
    if (look.dark) {
        fs::create_directories(themed);
        fs::copy_file(fs::path(KESTRO_ICON_DIR) / "kestro-tray-symbolic.svg",
                      themed / "kestro-tray-symbolic.svg");
    }
    auto env = rig.kestroEnvironment();
    std::erase_if(env, [](const std::string& v) { return v.rfind("DBUS_SESSION", 0) == 0; });
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address.toStdString());
    kestro_ = rig.spawnKestro("kestro-sni", {}, env);
    ASSERT_TRUE(kestro_.started()) << kestro_.startError();
    ASSERT_TRUE(waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !watcher_.service.isEmpty();
        },
        15s))
        << "the item never registered: " << readFile(rig.outputPath("kestro-sni.err"));

    EXPECT_EQ(property(QStringLiteral("IconName")).toString().toStdString(),
              look.dark ? "kestro-tray-symbolic" : "");
    if (look.dark) {
        const std::string svg = readFile(themed / "kestro-tray-symbolic.svg");
        // Recoloured by the panel: filled shapes of the theme's text class, no strokes.
        EXPECT_NE(svg.find("ColorScheme-Text"), std::string::npos);
        EXPECT_EQ(svg.find("stroke"), std::string::npos);
    }

    const QDBusArgument pixmaps = property(QStringLiteral("IconPixmap")).value<QDBusArgument>();
    const QColor panel = look.dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf0, 0xf0, 0xf0);
    int sizes = 0;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0, height = 0;
        QByteArray data;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> data;
        pixmaps.endStructure();
        ASSERT_EQ(data.size(), width * height * 4);
        // ARGB, most significant byte first; the best contrast of an opaque pixel.
        double best = 1;
        for (int i = 0; i < width * height; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(data.constData()) + 4 * i;
            if (p[0] < 200) continue;
            best = std::max(best, contrast(QColor(p[1], p[2], p[3]), panel));
        }
        EXPECT_GE(best, 7.0) << width << "x" << height << " on a " << (look.dark ? "dark" : "light")
                             << " panel";
        ++sizes;
    }
    pixmaps.endArray();
    EXPECT_GE(sizes, 2) << "the item offers no pixmaps at panel sizes";
}

INSTANTIATE_TEST_SUITE_P(Looks, StatusNotifierTest,
                         ::testing::Values(Look{false, "Adwaita"}, Look{true, "Adwaita-dark"}),
                         [](const auto& test) { return test.param.dark ? "dark" : "light"; });

}  // namespace
}  // namespace kestro::x11test

#include "DesktopLookTest.moc"
