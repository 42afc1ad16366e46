#include "platform/gnome/GnomePlatform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

#include "platform/desktop/DesktopBindingsReader.h"
#include "platform/desktop/GsettingsKeyBindings.h"
#include "platform/files/JsonDefaultsStore.h"
#include "platform/files/LinuxResources.h"
#include "platform/files/XdgAutostartEntry.h"
#include "platform/gnome/GnomeExtensionSetup.h"
#include "platform/gnome/GnomeHotKeys.h"
#include "platform/gnome/GnomeSession.h"
#include "platform/gnome/GnomeStatusBar.h"
#include "platform/mirror/MirrorAccessibility.h"
#include "platform/mirror/MirrorMoveMonitors.h"
#include "platform/mirror/MirrorOutline.h"
#include "platform/mirror/MirrorScreens.h"
#include "platform/mirror/MirrorWorkspace.h"
#include "platform/process/LinuxProcessService.h"
#include "platform/process/LinuxSystemLog.h"
#include "platform/qt/BusPeer.h"
#include "platform/qt/BusReceiveLimit.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtUserInterface.h"

namespace kestro {

namespace {

// The app's switch for drag-to-snap: while it is on, Kestro's drags are Kestro's alone.
constexpr const char* kDragSnapKey = "dragSnapEnabled";
// Kestro's own name on the session bus, as on every Wayland desktop.
constexpr const char* kKestroService = "io.kestro.Kestro";

}  // namespace

bool GnomePlatform::gnomeShellOnSessionBus() {
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("kestro-gnome-probe"));
    bool running = bus.isConnected() && bus.interface() &&
                   bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Shell")).value();
    QDBusConnection::disconnectFromBus(QStringLiteral("kestro-gnome-probe"));
    return running;
}

bool GnomePlatform::prepareApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    return true;
}

std::unique_ptr<GnomePlatform> GnomePlatform::create(ShortcutNamer namer) {
    auto bus = QDBusConnection::sessionBus();
    liftBusReceiveLimit(bus);
    if (!bus.isConnected()) {
        LinuxSystemLog::fatal("Kestro: no session bus to reach GNOME Shell on; exiting");
        return nullptr;
    }
    std::unique_ptr<GnomePlatform> p(new GnomePlatform(SharedServices::build()));
    const auto logLine = p->services_.logLine();
    p->session_ = std::make_unique<GnomeSession>(bus, logLine);
    p->screens_ = std::make_unique<MirrorScreens>(*p->session_);
    p->accessibility_ = std::make_unique<MirrorAccessibility>(*p->session_);
    p->extensionSetup_ = std::make_unique<GnomeExtensionSetup>(
        bus, GnomeExtensionSetup::Places::fromEnvironment(p->services_.executableDirectory()),
        logLine);
    p->accessibility_->setObstacle(
        [raw = p.get()] {
            // The extension serves the holder of Kestro's name alone: nothing to install or
            // switch on while another program holds it.
            return raw->holdsName_ ? raw->extensionSetup_->obstacle(false)
                                   : WindowControlObstacle::busNameTaken;
        },
        [raw = p.get()]() -> std::optional<ObstacleHolder> {
            if (raw->holdsName_ || !raw->nameHolder_) return std::nullopt;
            return ObstacleHolder{raw->nameHolder_->pid, raw->nameHolder_->executable};
        });
    p->workspace_ = std::make_unique<MirrorWorkspace>(*p->session_);
    p->eventMonitors_ = std::make_unique<MirrorMoveMonitors>();
    p->hotKeys_ = std::make_unique<GnomeHotKeys>(
        *p->session_, std::move(namer),
        [reader = std::make_shared<DesktopBindingsReader>(logLine)] {
            return reader->read([] { return gsettingsKeyBindings(gnomeKeyBindingSchemas()); });
        },
        logLine);

    auto* raw = p.get();
    p->session_->setBeforeSend([raw] { raw->accessibility_->flushWrites(); });
    p->session_->setStateObserver([raw] {
        raw->workspace_->stateChanged();
        raw->updateDragSnap();
    });
    p->session_->setMoveObserver(
        [raw](MovePhase phase, double, double) { raw->eventMonitors_->deliver(phase); });
    p->session_->setAvailabilityObserver([raw](bool present) {
        if (!present) {
            raw->dragSnapSent_.reset();
            return;
        }
        if (int refused = raw->hotKeys_->reclaimAll())
            raw->services_.log->log("Kestro: " + std::to_string(refused) +
                                    " shortcuts could not be bound through GNOME Shell");
        raw->updateDragSnap();
    });
    // A name another program holds is waited for: taken as soon as it is free.
    p->nameWatcher_ = std::make_unique<QDBusServiceWatcher>(
        QString::fromLatin1(kKestroService), bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(p->nameWatcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                     [raw](const QString&, const QString&, const QString& newOwner) {
                         if (raw->holdsName_ || raw->nameHandedOver_) return;
                         if (newOwner.isEmpty())
                             raw->nameFreed();
                         else
                             raw->takeName();
                     });
    p->takeName();
    // Hand-overs release in the order they were added and are taken back the other way round:
    // the keys go before the bus name, and the name is held again before the keys come back.
    p->services_.handOverShortcuts(*p->hotKeys_);
    p->services_.process->addHandOver(
        [raw] {
            raw->nameHandedOver_ = true;
            raw->holdsName_ = false;
            QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(kKestroService));
        },
        [raw] {
            raw->nameHandedOver_ = false;
            if (!raw->takeName()) return false;
            // The extension dropped what Kestro had set up when the name went: the keys come
            // back with their own hand-over, the drag switch here.
            raw->dragSnapSent_.reset();
            raw->updateDragSnap();
            return true;
        });

    // No tray here: the extension's button in the top bar shows the menu.
    p->statusBar_ = std::make_unique<GnomeStatusBar>(bus);
    Platform::install(p.get());
    // Without the extension nothing can be moved; the app says so as it does without a window
    // manager, and everything works as soon as the extension appears.
    const bool answering = p->session_->start();
    if (!answering) LinuxSystemLog::diagnostic("Kestro: running without its GNOME Shell extension");
    // The first run: the extension installed and switched on for the user where needed; while
    // it does not answer, the log says why and what to do (the settings window, which opens by
    // itself then, says the same). Without the name, the line about it said it all.
    p->extensionSetup_->start(answering || !p->holdsName_);
    return p;
}

bool GnomePlatform::takeName() {
    auto bus = QDBusConnection::sessionBus();
    const QString name = QString::fromLatin1(kKestroService);
    holdsName_ = bus.registerService(name);
    nameHolder_.reset();
    if (holdsName_) return true;
    const QString owner = BusPeer::ownerOf(bus, name);
    if (owner.isEmpty()) {
        // Let go of between the two questions: taken now, or said why not.
        holdsName_ = bus.registerService(name);
        if (holdsName_) return true;
    }
    nameHolder_ = BusPeer::of(bus, owner);
    services_.log->log("Kestro: the bus name " + std::string(kKestroService) + " is taken by " +
                       (nameHolder_ ? nameHolder_->describe() : std::string("another program")) +
                       "; GNOME Shell's Kestro extension serves only Kestro holding that name, "
                       "so windows cannot be moved until that program lets it go; Kestro takes "
                       "it then");
    return false;
}

void GnomePlatform::nameFreed() {
    if (!takeName()) return;
    services_.log->log("Kestro: took the bus name " + std::string(kKestroService) +
                       " now that it is free");
    // The extension answers Kestro now: the first snapshot, then the keys (the availability
    // observers bind them).
    if (!session_->connected() && !session_->start())
        services_.log->log(GnomeExtensionSetup::advice(extensionSetup_->obstacle(false)));
}

GnomePlatform::GnomePlatform(SharedServices services) : services_(std::move(services)) {}

GnomePlatform::~GnomePlatform() {
    nameWatcher_.reset();
    destroySharedInstances();
    hotKeys_.reset();
    session_.reset();
    QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(kKestroService));
}

void GnomePlatform::updateDragSnap() {
    const bool snaps =
        eventMonitors_->watching() && services_.defaults->boolean(kDragSnapKey).value_or(true);
    if (dragSnapSent_ == snaps) return;
    dragSnapSent_ = snaps;
    session_->setDragSnap(snaps);
}

bool GnomePlatform::extensionAnswers() const {
    return session_->connected();
}

void GnomePlatform::addExtensionObserver(std::function<void(bool)> observer) {
    session_->setAvailabilityObserver(std::move(observer));
}

Screens& GnomePlatform::screens() {
    return *screens_;
}
Accessibility& GnomePlatform::accessibility() {
    return *accessibility_;
}
Workspace& GnomePlatform::workspace() {
    return *workspace_;
}
MainQueue& GnomePlatform::mainQueue() {
    return *services_.mainQueue;
}
UserDefaults& GnomePlatform::userDefaults() {
    return *services_.defaults;
}
ProcessService& GnomePlatform::process() {
    return *services_.process;
}
SystemLog& GnomePlatform::systemLog() {
    return *services_.log;
}
Resources& GnomePlatform::resources() {
    return *services_.resources;
}
HotKeyService& GnomePlatform::hotKeys() {
    return *hotKeys_;
}
EventMonitors& GnomePlatform::eventMonitors() {
    return *eventMonitors_;
}
StatusBar& GnomePlatform::statusBar() {
    return *statusBar_;
}
LoginItems& GnomePlatform::loginItems() {
    return *services_.loginItems;
}
UserInterface& GnomePlatform::userInterface() {
    return *services_.userInterface;
}

std::unique_ptr<OverlayPanel> GnomePlatform::createOverlayPanel(OverlayPanel::DrawCallback draw) {
    return std::make_unique<MirrorOutline>(*session_, std::move(draw));
}

}  // namespace kestro
